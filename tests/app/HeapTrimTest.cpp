// The heap is trimmed once the user pauses: input to the window starts the wait
// again, and input alone asks for no trim.
#include "app/HeapTrim.h"
#include "support/EventLoop.h"

#include <QKeyEvent>
#include <QThreadPool>
#include <QWindow>
#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

void press(QWindow& window)
{
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &key);
}

TEST(HeapTrimTest, InputToTheWindowPostponesAPendingTrim)
{
    QThreadPool workers;
    HeapTrim trim(workers, 60s); // never reached here: the test reads how long is left
    QWindow window;
    trim.watch(&window);

    press(window);
    EXPECT_FALSE(trim.pending()) << "input alone asks for no trim";

    trim.request();
    ASSERT_TRUE(processEventsUntil([&] { return trim.remaining() < 60s - 1ms; }, 10s)); // the wait has run a little
    const auto before = trim.remaining();
    press(window);
    EXPECT_TRUE(trim.pending());
    EXPECT_GT(trim.remaining(), before) << "a key starts the quiet wait again";

    // Input to another window is not the user acting on this one's pages.
    QWindow other;
    const auto untouched = trim.remaining();
    press(other);
    EXPECT_LE(trim.remaining(), untouched);
}

TEST(HeapTrimTest, TrimsOnceTheWaitIsOver)
{
    QThreadPool workers;
    HeapTrim trim(workers, 0ms);
    trim.request();
    ASSERT_TRUE(processEventsUntil([&] { return !trim.pending(); }, 10s));
    workers.waitForDone();
}

} // namespace
