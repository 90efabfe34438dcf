#include "ui/design/HoverCursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The cursor stack as the views leave it. A sentinel underneath shows a pop too
// many as well as one too few.
class CursorStackTest : public ::testing::Test
{
protected:
    void SetUp() override { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    void TearDown() override
    {
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }

    static Qt::CursorShape top()
    {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        return cursor ? cursor->shape() : Qt::BlankCursor;
    }
    // Everything above the sentinel was given back, and the sentinel is still there.
    static bool balanced()
    {
        if (top() != Qt::WaitCursor)
            return false;
        QGuiApplication::restoreOverrideCursor();
        const bool onlySentinel = QGuiApplication::overrideCursor() == nullptr;
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        return onlySentinel;
    }
};

enum Step { Enter, Leave, Enable, Disable };

struct BalanceCase
{
    const char* name;
    std::vector<Step> steps;
    bool pushedAtEnd;
};

TEST_F(CursorStackTest, HoverChangesPushAndPopOnce)
{
    const BalanceCase cases[] = {
        {"enter and leave", {Enter, Leave}, false},
        {"enter twice pushes once", {Enter, Enter, Leave, Leave}, false},
        {"leave without enter pops nothing", {Leave, Leave}, false},
        {"disabled: no push", {Disable, Enter, Leave}, false},
        // enabling takes effect at the next hover change, not at once
        {"enabled while hovered", {Disable, Enter, Enable}, false},
        {"enabled, then leave and enter", {Disable, Enter, Enable, Leave, Enter}, true},
        // disabling keeps what was pushed until the pointer leaves
        {"disabled while hovered", {Enter, Disable}, true},
        {"disabled while hovered, then leave", {Enter, Disable, Leave}, false},
    };
    for (const BalanceCase& c : cases) {
        SCOPED_TRACE(c.name);
        {
            HoverCursor hover;
            hover.setCursorShape(Qt::IBeamCursor);
            for (const Step step : c.steps) {
                switch (step) {
                case Enter: hover.setHovered(true); break;
                case Leave: hover.setHovered(false); break;
                case Enable: hover.setEnabled(true); break;
                case Disable: hover.setEnabled(false); break;
                }
            }
            EXPECT_EQ(hover.pushed(), c.pushedAtEnd);
            EXPECT_EQ(top(), c.pushedAtEnd ? Qt::IBeamCursor : Qt::WaitCursor);
        }
        // gone with its view: what it pushed is given back
        EXPECT_TRUE(balanced());
    }
}

// The pointer enters the next view before it leaves the one it came from: the
// view it left gives back its own cursor, not the newer one.
TEST_F(CursorStackTest, TwoViewsGiveBackTheirOwn)
{
    auto a = std::make_unique<HoverCursor>();
    auto b = std::make_unique<HoverCursor>();
    b->setCursorShape(Qt::IBeamCursor);
    a->setHovered(true);
    b->setHovered(true);
    EXPECT_EQ(top(), Qt::IBeamCursor);
    a->setHovered(false);
    EXPECT_EQ(top(), Qt::IBeamCursor);
    a->setHovered(true);
    b->setHovered(false);
    EXPECT_EQ(top(), Qt::PointingHandCursor);
    b->setHovered(true);
    a.reset(); // removed while hovered
    EXPECT_EQ(top(), Qt::IBeamCursor);
    b.reset();
    EXPECT_TRUE(balanced());
}

// Real pointer moves over the design's controls in a window; one control is
// removed while the pointer rests on it.
TEST_F(CursorStackTest, ControlsInAWindowStayBalanced)
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Pendro
        Item {
            id: root
            width: 400; height: 200
            property bool showSecond: true
            Rectangle {
                objectName: "first"
                x: 10; y: 10; width: 100; height: 40
                HoverHandler { id: h1 }
                HoverCursor { hovered: h1.hovered }
            }
            Loader {
                x: 200; y: 10; width: 100; height: 40
                active: root.showSecond
                sourceComponent: Rectangle {
                    objectName: "second"
                    HoverHandler { id: h2 }
                    HoverCursor { hovered: h2.hovered; cursorShape: Qt.IBeamCursor }
                }
            }
        })",
                      QUrl(QStringLiteral("qrc:/HoverCursorTest.qml")));
    ASSERT_EQ(component.status(), QQmlComponent::Ready) << component.errorString().toStdString();
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_TRUE(root);
    QQuickWindow window;
    window.resize(400, 200);
    root->setParentItem(window.contentItem());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QTest::mouseMove(&window, QPoint(390, 190));
    QTest::mouseMove(&window, QPoint(50, 30));
    EXPECT_EQ(top(), Qt::PointingHandCursor);
    QTest::mouseMove(&window, QPoint(60, 32));
    QTest::mouseMove(&window, QPoint(250, 30));
    EXPECT_EQ(top(), Qt::IBeamCursor);

    root->setProperty("showSecond", false); // the hovered control goes away
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_TRUE(balanced());
    QTest::mouseMove(&window, QPoint(390, 190));
    EXPECT_TRUE(balanced());
}

} // namespace
