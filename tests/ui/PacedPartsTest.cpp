// A page's parts made a part per turn of the event loop: none in the page's own
// turn, none in a turn that began a frame, in order, and `done` only with the last.
#include "ui/design/PacedParts.h"
#include "support/EventLoop.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(PacedPartsTest, OnePartATurnOutsideTheFramesTurns)
{
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    // A square that turns for ever: a frame every vsync while the parts (of 300 items
    // each, a while to make) are made.
    engine.loadData(
        "import QtQuick\nimport Pendro\n"
        "Window { visible: true; width: 200; height: 200\n"
        "  Rectangle { width: 40; height: 40; color: \"teal\"\n"
        "    RotationAnimation on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite } }\n"
        "  Loader { objectName: \"page\"; active: false\n"
        "    sourceComponent: Column { id: column; objectName: \"parts\"\n"
        "      PacedParts { id: parts; count: 40; window: column.Window.window }\n"
        "      Repeater { model: 40\n"
        "        Loader { required property int index\n"
        "          active: parts.made > index; sourceComponent: Row { Repeater { model: 300; Rectangle { width: 1; "
        "height: 1 } } } } } } } }");
    ASSERT_FALSE(engine.rootObjects().isEmpty());
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    ASSERT_TRUE(window);
    int frames = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { ++frames; });
    ASSERT_TRUE(processEventsUntil([&] { return frames > 0; }));

    auto* page = window->findChild<QQuickItem*>(QStringLiteral("page"));
    ASSERT_TRUE(page);
    page->setProperty("active", true);
    auto* parts = page->property("item").value<QQuickItem*>();
    auto* pacer = parts ? parts->findChild<PacedParts*>() : nullptr;
    ASSERT_TRUE(pacer);
    EXPECT_EQ(pacer->made(), 0) << "none in the page's own turn";

    // Each part in order, `done` only with the last.
    QList<int> madeSeen;
    QList<int> doneAt;
    QObject::connect(pacer, &PacedParts::madeChanged, window, [&] {
        madeSeen << pacer->made();
        if (pacer->done())
            doneAt << pacer->made();
    });

    // At each frame, what is made by the next turn's start: a timer started now runs
    // there, before the timer that skips this turn.
    int framesWhileMaking = 0;
    int madeInAFramesTurn = 0;
    QObject::connect(window, &QQuickWindow::afterAnimating, window, [&] {
        const int atFrame = pacer->made();
        if (atFrame == 0 || atFrame == 40)
            return;
        ++framesWhileMaking;
        QTimer::singleShot(0, window, [&, atFrame] { madeInAFramesTurn += pacer->made() - atFrame; });
    });
    ASSERT_TRUE(processEventsUntil([&] { return pacer->done(); }, std::chrono::minutes(1)));
    int partsMade = 0;
    for (QQuickItem* part : parts->childItems())
        partsMade += part->property("item").value<QQuickItem*>() != nullptr;
    EXPECT_EQ(partsMade, 40);
    QList<int> inOrder;
    for (int i = 1; i <= 40; ++i)
        inOrder << i;
    EXPECT_EQ(madeSeen, inOrder);
    EXPECT_EQ(doneAt, QList<int>{40});
    EXPECT_GT(framesWhileMaking, 0) << "frames came while the parts were made";
    EXPECT_EQ(madeInAFramesTurn, 0);
}

} // namespace
