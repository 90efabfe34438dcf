// pill_bench: the CPU the voice pill's window costs, as the floating panel shows it
// (420 × 160), over SECONDS s per case: at rest (the tab, a still picture: goal
// ~0), listening (the lively line at 24 frames/s), done (calm, 4 frames/s), and,
// for scale, the same window drawing the same line with a bare Canvas at 24 frames/s.
#include "app/QuickRenderer.h"
#include "platform/AppearanceSource.h"
#include "platform/SqliteUserDefaults.h"
#include "ui/design/DesignFonts.h"
#include "ui/design/ThemeManager.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <sys/resource.h>

#include <cstdio>

// main builds one QML scene holding both the pill and a plain Canvas, then steps it through a
// table of cases by setting two root properties, phase and bare. In each case the process's CPU
// time, a wall clock and a count of swapped frames are read around one timed run of the event
// loop. Window, engine and theme are shared by the cases, so differences between the printed lines
// come from what the scene draws.
Q_IMPORT_QML_PLUGIN(PendroPlugin)

namespace {

// Sums user and system time over all threads of the process, so rendering off the main thread is
// counted too. main uses only the difference between two calls.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Waits by turning an event loop, not by sleeping: timers, animations and frames have to go on
// while the time passes. The timer need not fire exactly on time, so main divides by the elapsed
// time it measures, not by ms.
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// bare swaps which of the two drawings is visible. The Canvas timer runs only while the Canvas is
// visible, so it asks for no repaints during the pill cases. Its 42 ms interval is 1000 / 24
// rounded, and each paint strokes one path of 61 points twice, wide and faint, then narrow and
// stronger.
const char* scene = R"(
import QtQuick
import Pendro

Item {
    id: root
    required property ThemeManager theme
    Theme.manager: theme
    property int phase: 0
    property bool bare: false
    width: 420
    height: 160
    VoicePillContent {
        anchors.fill: parent
        visible: !root.bare
        phase: root.phase
        transcript: "start writing the quarterly report"
        doneText: "→ Quarterly report"
    }
    // The same line, drawn the plain way: a canvas repainted 24 times a second.
    Canvas {
        id: canvas
        x: 156
        y: 50
        width: 200
        height: 28
        visible: root.bare
        onPaint: {
            const ctx = getContext("2d")
            ctx.clearRect(0, 0, width, height)
            const p = (Date.now() - 978307200000) / 1000
            ctx.beginPath()
            for (let i = 0; i <= 60; ++i) {
                const a = i / 60
                const y = height / 2 + 8 * Math.sin(4 * p + 3 * Math.PI * a) + 3.2 * Math.sin(2.5 * p + 5 * Math.PI * a)
                          + 2.4 * Math.cos(3 * p + 2 * Math.PI * a)
                if (i === 0) ctx.moveTo(0, y); else ctx.lineTo(width * a, y)
            }
            ctx.lineCap = "round"; ctx.lineJoin = "round"
            ctx.strokeStyle = Qt.rgba(0.85, 0.51, 0.17, 0.2); ctx.lineWidth = 4; ctx.stroke()
            ctx.strokeStyle = Qt.rgba(0.85, 0.51, 0.17, 0.8); ctx.lineWidth = 1.5; ctx.stroke()
        }
        Timer { interval: 42; repeat: true; running: canvas.visible; onTriggered: canvas.requestPaint() }
    }
}
)";

} // namespace

int main(int argc, char** argv)
{
    // This must come before the application object, which chooses its platform plugin while it is
    // constructed.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QuickRenderer::applyForThisMachine(); // the renderer the app would pick
    DesignFonts::load();
    // An unset, non-numeric, zero or negative SECONDS gives the default of 10.
    const int seconds = qEnvironmentVariableIntValue("SECONDS") > 0 ? qEnvironmentVariableIntValue("SECONDS") : 10;

    // Declared before the defaults, so the store is destroyed first and the folder holding its
    // file is removed after it.
    QTemporaryDir dir;
    SqliteUserDefaults defaults(dir.filePath(QStringLiteral("defaults.sqlite")));
    AppearanceSource desktop; // motion allowed
    ThemeManager theme(&defaults, &desktop);
    theme.setMode(QStringLiteral("light"));

    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    view.setInitialProperties({{QStringLiteral("theme"), QVariant::fromValue(&theme)}});
    view.setColor(theme.colors().canvas);
    // Made on the view's engine, so the import path added above holds for the scene's imports.
    QQmlComponent component(view.engine());
    component.setData(scene, QUrl());
    auto* root = qobject_cast<QQuickItem*>(
        component.createWithInitialProperties({{QStringLiteral("theme"), QVariant::fromValue(&theme)}}));
    // Null when the scene does not compile or its root is not an item. The component keeps the
    // reason.
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    // The view was given no source of its own, so the item is hung into its content by hand;
    // without a visual parent it would not be drawn.
    root->setParentItem(view.contentItem());
    view.resize(420, 160);
    view.show();
    int frames = 0;
    QObject::connect(&view, &QQuickWindow::frameSwapped, [&] { ++frames; });

    struct Case
    {
        const char* name;
        int phase;
        bool bare;
    };
    // The last case also sets phase back to 0, so the hidden pill does not stay in the phase of
    // the case before it.
    const Case cases[] = {
        {"pill at rest", 0, false},
        {"pill listening", 1, false},
        {"pill done (calm)", 3, false},
        {"bare canvas line", 0, true},
    };
    // Gives the window time to show and draw its first frames before the renderer is asked for its
    // graphics API.
    runFor(500);
    const bool software = view.rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
    std::printf("pill window 420x160, platform %s, %s renderer, %d s per case\n",
                qPrintable(QGuiApplication::platformName()), software ? "software" : "hardware-API", seconds);
    for (const Case& c : cases) {
        root->setProperty("phase", c.phase);
        root->setProperty("bare", c.bare);
        // Work caused by the change of case falls in this second, before the frame counter is
        // reset and the CPU time read.
        runFor(1000); // settle
        frames = 0;
        const double cpuBefore = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        runFor(seconds * 1000);
        const double cpu = cpuSeconds() - cpuBefore;
        const double elapsed = wall.elapsed() / 1000.0;
        // For example, 0.25 s of CPU over 10 s prints 2.500 %, and 240 frames print 24.0 frames/s.
        // Busy threads on several cores can take the percentage above 100.
        std::printf("%-18s %6.3f %% of one core, %5.1f frames/s\n", c.name, 100 * cpu / elapsed, frames / elapsed);
    }
    return 0;
}
