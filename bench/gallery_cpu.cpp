// ui_bench: the CPU the design gallery's window costs over 10 s, idle (no
// animation may run) and with the running ring breathing; also with the
// decorative backgrounds drifting. Goals: idle ≤ 1 %, ring ≤ 3 % of one core.
// SECONDS sets the measured time per case.
#include "app/QuickRenderer.h"
#include "platform/AppearanceSource.h"
#include "platform/SqliteUserDefaults.h"
#include "ui/design/DesignFonts.h"
#include "ui/design/Theme.h"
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

Q_IMPORT_QML_PLUGIN(PendroPlugin)

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QuickRenderer::applyForThisMachine(); // the renderer the app would pick
    DesignFonts::load();
    const int seconds = qEnvironmentVariableIntValue("SECONDS") > 0 ? qEnvironmentVariableIntValue("SECONDS") : 10;

    QTemporaryDir dir;
    SqliteUserDefaults defaults(dir.filePath(QStringLiteral("defaults.sqlite")));
    AppearanceSource desktop; // motion allowed
    ThemeManager theme(&defaults, &desktop);
    theme.setMode(QStringLiteral("light"));

    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    Theme::of(&view)->setManager(&theme);
    view.setInitialProperties({{QStringLiteral("runningRing"), false}, {QStringLiteral("backgrounds"), false}});
    view.setSource(QUrl::fromLocalFile(QStringLiteral(PENDRO_GALLERY_DIR "/Gallery.qml")));
    if (view.status() != QQuickView::Ready)
        return 1;
    view.resize(view.rootObject()->size().toSize());
    view.show();
    int frames = 0;
    QObject::connect(&view, &QQuickWindow::frameSwapped, [&] { ++frames; });

    struct Case
    {
        const char* name;
        bool ring;
        bool backgrounds;
    };
    const Case cases[] = {
        {"idle (no animation)", false, false},
        {"running ring", true, false},
        {"ring and backgrounds", true, true},
    };
    runFor(500);
    const bool software = view.rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
    // the software renderer repaints only what changed; OpenGL draws whole frames
    // (on a machine without a GPU, on the CPU)
    std::printf("gallery window %dx%d, platform %s, %s renderer, %d s per case\n", view.width(), view.height(),
                qPrintable(QGuiApplication::platformName()), software ? "software" : "hardware-API", seconds);
    for (const Case& c : cases) {
        view.rootObject()->setProperty("runningRing", c.ring);
        view.rootObject()->setProperty("backgrounds", c.backgrounds);
        runFor(1000); // settle: first frames, texture uploads
        frames = 0;
        const double cpuBefore = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        runFor(seconds * 1000);
        const double cpu = cpuSeconds() - cpuBefore;
        const double elapsed = wall.elapsed() / 1000.0;
        std::printf("%-22s %6.2f %% of one core, %5.1f frames/s\n", c.name, 100 * cpu / elapsed, frames / elapsed);
    }
    return 0;
}
