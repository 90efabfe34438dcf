// The engine's incubation: an asynchronous Loader's item, with the delegates made
// within it, is made a slice per turn of the event loop, and no slice follows a
// frame in the frame's own turn.
#include "app/PacedIncubation.h"
#include "support/EventLoop.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>

namespace {

// Counts the items made, as they are made.
class CountedItem : public QQuickItem
{
public:
    CountedItem() { ++made; }
    static inline int made = 0;
};

TEST(PacedIncubationTest, NoSliceFollowsAFrameInItsTurn)
{
    qmlRegisterType<CountedItem>("PacedIncubationTest", 1, 0, "CountedItem");
    CountedItem::made = 0;
    QQmlApplicationEngine engine;
    PacedIncubation pacer(std::chrono::milliseconds(0)); // the least: one object a slice
    engine.setIncubationController(&pacer);
    // A square that turns for ever: a frame every vsync while the loader's item is made.
    engine.loadData(
        "import QtQuick\nimport PacedIncubationTest\n"
        "Window { visible: true; width: 200; height: 200\n"
        "  Rectangle { width: 40; height: 40; color: \"teal\"\n"
        "    RotationAnimation on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite } }\n"
        "  Loader { objectName: \"loader\"; active: false; asynchronous: true\n"
        "    sourceComponent: Column { Repeater { model: 3000; CountedItem { width: 1; height: 1 } } } } }");
    ASSERT_FALSE(engine.rootObjects().isEmpty());
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    ASSERT_TRUE(window);
    ASSERT_EQ(engine.incubationController(), &pacer) << "the window keeps the engine's controller";
    pacer.followFrames(window);
    int frames = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { ++frames; });
    ASSERT_TRUE(processEventsUntil([&] { return frames > 0; }));

    // At each frame, what is made by the next turn's start: a timer started now runs
    // there, before the timer the controller starts after skipping this turn.
    int framesWhileMaking = 0;
    int madeInAFramesTurn = 0;
    QObject::connect(window, &QQuickWindow::afterAnimating, window, [&] {
        if (CountedItem::made == 0 || CountedItem::made == 3000)
            return;
        ++framesWhileMaking;
        const int atFrame = CountedItem::made;
        QTimer::singleShot(0, window, [&, atFrame] { madeInAFramesTurn += CountedItem::made - atFrame; });
    });
    auto* loader = window->findChild<QQuickItem*>(QStringLiteral("loader"));
    ASSERT_TRUE(loader);
    loader->setProperty("active", true);
    ASSERT_TRUE(processEventsUntil([&] { return loader->property("item").value<QQuickItem*>() != nullptr; },
                                   std::chrono::minutes(1)));

    EXPECT_EQ(CountedItem::made, 3000);
    EXPECT_GT(framesWhileMaking, 0) << "frames came while the items were made";
    EXPECT_EQ(madeInAFramesTurn, 0);
}

} // namespace
