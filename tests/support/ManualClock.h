#pragma once

#include "platform/Clock.h"

#include <QMap>
#include <QPointer>

// A clock that moves only when told. Scheduled callbacks run, in due order, as
// `advance` passes their moment. The time zone is settable too.
class ManualClock final : public Clock
{
public:
    explicit ManualClock(const QDateTime& start = QDateTime::fromString(QStringLiteral("2025-03-04T09:00:00Z"),
                                                                        Qt::ISODate),
                         const QTimeZone& zone = QTimeZone::utc());

    QDateTime now() const override { return m_now; }
    QTimeZone timeZone() const override { return m_zone; }
    TimerId schedule(std::chrono::milliseconds delay, QObject* context, std::function<void()> fn) override;
    void cancel(TimerId id) override;

    void setNow(const QDateTime& now) { m_now = now.toUTC(); } // jumps without firing timers
    void setTimeZone(const QTimeZone& zone) { m_zone = zone; }
    // Moves time forward, running each due callback at its own moment.
    void advance(std::chrono::milliseconds by);
    int pendingTimers() const { return int(m_timers.size()); }
    // Delay until the next scheduled callback, or -1 when none.
    qint64 nextDelayMs() const;
    // Delays until every scheduled callback, soonest first (negative when overdue).
    QList<qint64> pendingDelaysMs() const;

private:
    struct Timer
    {
        qint64 dueMs;
        QPointer<QObject> context;
        bool hadContext;
        std::function<void()> fn;
    };
    QDateTime m_now;
    QTimeZone m_zone;
    TimerId m_next = 1;
    QMap<TimerId, Timer> m_timers;
};
