#include "platform/AppearanceSource.h"
#include "road/XServer.h"
#include "support/EventLoop.h"
#include "support/MemoryUserDefaults.h"
#include "ui/design/Pacer.h"
#include "ui/design/ThemeManager.h"
#include "ui/design/WindowExposure.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

// A decoration moves only while its window is on screen; the pacer follows the
// window's exposure both ways.
TEST(WindowExposure, DecorationsRestWhileTheirWindowIsOffScreen)
{
    if (!XServer::current())
        GTEST_SKIP() << XServer::unavailableReason().toStdString();
    MemoryUserDefaults defaults;
    AppearanceSource desktop;
    ThemeManager theme(&defaults, &desktop);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Pendro
        Item {
            id: box
            required property ThemeManager theme
            RunningRing { objectName: "ring"; width: 100; height: 40; theme: box.theme }
        })", QUrl(QStringLiteral("qrc:/WindowExposureTest.qml")));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(
        component.createWithInitialProperties({{QStringLiteral("theme"), QVariant::fromValue(&theme)}})));
    ASSERT_TRUE(root);
    QQuickWindow window;
    window.setGeometry(100, 100, 300, 200);
    root->setParentItem(window.contentItem());
    Pacer* pacer = root->findChild<QQuickItem*>(QStringLiteral("ring"))->findChild<Pacer*>();
    ASSERT_TRUE(pacer);
    WindowExposure exposure;
    exposure.setWindow(&window);

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(processEventsUntil([&] { return pacer->ticking(); }));
    EXPECT_TRUE(exposure.exposed());

    struct Case
    {
        const char* name;
        std::function<void()> hide;
        std::function<void()> show;
    };
    const QList<Case> cases{
        {"closed", [&] { window.close(); }, [&] { window.show(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.hide();
        EXPECT_TRUE(processEventsUntil([&] { return !pacer->ticking(); }));
        EXPECT_FALSE(exposure.exposed());
        c.show();
        EXPECT_TRUE(processEventsUntil([&] { return pacer->ticking(); }));
        EXPECT_TRUE(exposure.exposed());
    }
}
