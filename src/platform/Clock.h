#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QTimeZone>

#include <chrono>
#include <functional>

// The source of "now" and of delays, injected wherever time decides behaviour
// so that tests move time instead of waiting.
class Clock
{
public:
    using TimerId = quint64;

    virtual ~Clock() = default;

    // The current instant, in UTC.
    virtual QDateTime now() const = 0;

    // The system time zone as it is at this moment (it can change while the app runs).
    virtual QTimeZone timeZone() const = 0;

    // Runs `fn` once after `delay`, unless `context` is destroyed or the timer is cancelled first.
    virtual TimerId schedule(std::chrono::milliseconds delay, QObject* context, std::function<void()> fn) = 0;
    virtual void cancel(TimerId id) = 0;

    // Resumes after `delay`. The awaiting coroutine must re-check its owner afterwards.
    QCoro::Task<> sleep(std::chrono::milliseconds delay, QObject* context);
};

// The wall clock and the system's time zone, with Qt timers.
class SystemClock final : public Clock
{
public:
    QDateTime now() const override;
    QTimeZone timeZone() const override;
    TimerId schedule(std::chrono::milliseconds delay, QObject* context, std::function<void()> fn) override;
    void cancel(TimerId id) override;

private:
    TimerId m_next = 1;
    QHash<TimerId, QPointer<QObject>> m_timers;
};
