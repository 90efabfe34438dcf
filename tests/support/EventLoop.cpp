/*
 * Pumps Qt events in short slices until a condition holds, testing it before the deadline, so one
 * already met succeeds at once.
 */
#include "EventLoop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <thread>

bool processEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::yield();
    }
    return true;
}
