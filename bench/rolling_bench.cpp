// The rolling time of a shown window, one second of it at a time: its text moves
// on a second and the window draws the roll, beside a plain Text moved on alike
// (the reference, measured in the same run). The CPU of the whole process (the
// window draws on the renderer this machine would use) over one shown second.
#include "app/QuickRenderer.h"
#include "platform/AppearanceSource.h"
#include "support/MemoryUserDefaults.h"
#include "ui/design/DesignFonts.h"
#include "ui/design/ThemeManager.h"

#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <benchmark/benchmark.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(PendroPlugin)

namespace {

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QString clock(int seconds)
{
    return QStringLiteral("%1m %2s").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// A card-sized window showing the time in `kind` (a RollingText or a Text), in the
// running card's font.
void shownSecond(benchmark::State& state, const char* kind)
{
    static const bool renderer = [] {
        QuickRenderer::applyForThisMachine();
        DesignFonts::load();
        return true;
    }();
    (void)renderer;
    MemoryUserDefaults defaults;
    AppearanceSource desktop; // motion allowed
    ThemeManager theme(&defaults, &desktop);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(QStringLiteral(R"(
        import QtQuick
        import Pendro
        Rectangle {
            id: box
            required property ThemeManager theme
            Theme.manager: theme
            width: 400; height: 80
            color: theme.colors.paper
            %1 {
                objectName: "time"; x: 16; y: 14
                font.family: Typography.monoFamily; font.pixelSize: 20; font.weight: Font.DemiBold
                color: box.theme.colors.accent
                %2
            }
        })")
                          .arg(QLatin1String(kind), QString())
                          .toUtf8(),
                      QUrl(QStringLiteral("qrc:/RollingBench.qml")));
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(
        component.createWithInitialProperties({{QStringLiteral("theme"), QVariant::fromValue(&theme)}})));
    if (!root) {
        state.SkipWithError(qPrintable(component.errorString()));
        return;
    }
    QQuickWindow window;
    window.resize(400, 80);
    root->setParentItem(window.contentItem());
    window.show();
    QQuickItem* time = root->findChild<QQuickItem*>(QStringLiteral("time"));
    int second = 0;
    time->setProperty("text", clock(second));
    runFor(500); // first frames, texture uploads
    for (auto _ : state) {
        time->setProperty("text", clock(++second));
        runFor(1000);
    }
    state.SetLabel(window.rendererInterface()->graphicsApi() == QSGRendererInterface::Software
                       ? "software renderer"
                       : "hardware-API renderer");
}

void BM_ShownSecond_Text(benchmark::State& state)
{
    shownSecond(state, "Text");
}
void BM_ShownSecond_RollingText(benchmark::State& state)
{
    shownSecond(state, "RollingText");
}
// Run with --benchmark_enable_random_interleaving=true, so that the machine's load
// falls on both alike.
BENCHMARK(BM_ShownSecond_Text)->Iterations(8)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_ShownSecond_RollingText)
    ->Iterations(8)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3);

} // namespace
