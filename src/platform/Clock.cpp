#include "platform/Clock.h"

#include <QTimer>

#include <coroutine>

namespace {

// Resumes a coroutine from the clock's callback; when the context goes away the
// coroutine is never resumed and is destroyed with its owner's task.
struct SleepAwaiter
{
    Clock& clock;
    std::chrono::milliseconds delay;
    QObject* context;

    bool await_ready() const noexcept { return delay.count() <= 0; }
    void await_suspend(std::coroutine_handle<> h)
    {
        clock.schedule(delay, context, [h] { h.resume(); });
    }
    void await_resume() const noexcept {}
};

} // namespace

QCoro::Task<> Clock::sleep(std::chrono::milliseconds delay, QObject* context)
{
    co_await SleepAwaiter{*this, delay, context};
}

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

QTimeZone SystemClock::timeZone() const
{
    return QTimeZone::systemTimeZone();
}

Clock::TimerId SystemClock::schedule(std::chrono::milliseconds delay, QObject* context, std::function<void()> fn)
{
    const TimerId id = m_next++;
    auto* timer = new QTimer(context);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, fn = std::move(fn)] {
        m_timers.remove(id);
        timer->deleteLater();
        fn();
    });
    m_timers.insert(id, timer);
    timer->start(delay);
    return id;
}

void SystemClock::cancel(TimerId id)
{
    // Stopped now: its deletion may wait for a later pass of the event loop, and a
    // timer already due would otherwise still run.
    if (QPointer<QObject> timer = m_timers.take(id)) {
        static_cast<QTimer*>(timer.data())->stop();
        timer->deleteLater();
    }
}
