/*
 * Works out the two times that frame a day's entries. The rules are free functions over a list of
 * entries, the current time and a zone; the object passes them the store's entries and its clock
 * on each read, so no label text is kept. refresh() announces new values and arms a one-shot
 * timer, which arms itself again while an entry is open and the labels are on screen.
 */
#include "ui/day/DayBoundary.h"

#include "store/AppStore.h"
#include "store/DateUtils.h"
#include "store/ViewedDays.h"

#include <algorithm>
#include <chrono>

namespace DayBoundaryRules {

bool hasOpenEntry(const QList<TimeEntry>& entries)
{
    return std::any_of(entries.cbegin(), entries.cend(), [](const TimeEntry& e) { return !e.endedAt; });
}

QString boundaryTimestamp(const QString& now, Edge edge, const QList<TimeEntry>& entries, const QTimeZone& zone)
{
    if (entries.isEmpty())
        return now;
    if (edge == Edge::Started) {
        const QString* earliest = &entries.first().startedAt;
        for (const TimeEntry& e : entries)
            if (compareTimestamps(e.startedAt, *earliest, zone) < 0)
                earliest = &e.startedAt;
        return *earliest;
    }
    if (hasOpenEntry(entries))
        return now;
    // With ends at 10:00 and 11:30 and no entry open this gives 11:30, whatever the order of the
    // list.
    const QString* latest = nullptr;
    for (const TimeEntry& e : entries)
        if (e.endedAt && (!latest || compareTimestamps(*e.endedAt, *latest, zone) > 0))
            latest = &*e.endedAt;
    return latest ? *latest : now;
}

QString boundaryTime(const QDateTime& now, Edge edge, const QList<TimeEntry>& entries, const QTimeZone& zone)
{
    const QString t = boundaryTimestamp(isoTimestamp(now), edge, entries, zone);
    return formatTimeSeconds(parseTimestamp(t, zone).value_or(now), zone);
}

} // namespace DayBoundaryRules

using namespace DayBoundaryRules;

DayBoundary::DayBoundary(AppStore* store, Clock* clock, QObject* parent)
    : QObject(parent), m_store(store), m_clock(clock)
{
}

DayBoundary::~DayBoundary()
{
    // The scheduled callback captures this, so a pending tick must not outlive the object.
    if (m_tick)
        m_clock->cancel(m_tick);
}

bool DayBoundary::shown() const
{
    return m_store && !m_store->days().dateEntries().isEmpty();
}

QString DayBoundary::startedTime() const
{
    if (!shown())
        return {};
    return boundaryTime(m_clock->now(), Edge::Started, m_store->days().dateEntries(), m_clock->timeZone());
}

QString DayBoundary::endedTime() const
{
    if (!shown())
        return {};
    return boundaryTime(m_clock->now(), Edge::Ended, m_store->days().dateEntries(), m_clock->timeZone());
}

bool DayBoundary::live() const
{
    return m_store && hasOpenEntry(m_store->days().dateEntries());
}

void DayBoundary::refresh()
{
    // The ended time has its own notify signal, so changed() alone would leave that label stale.
    Q_EMIT changed();
    Q_EMIT endedTimeChanged();
    armTick();
}

void DayBoundary::setOnScreen(bool onScreen)
{
    if (onScreen == m_onScreen)
        return;
    // Stored before refresh(), because armTick() reads it and would otherwise not arm.
    m_onScreen = onScreen;
    Q_EMIT onScreenChanged();
    if (onScreen) {
        refresh();
    } else if (m_tick) {
        m_clock->cancel(m_tick);
        m_tick = 0;
    }
}

void DayBoundary::armTick()
{
    // The live label has its own beat, on the clock's whole seconds: it shows them,
    // and the window's other once-a-second changes fall in the same frame.
    if (!live() || m_tick || !m_onScreen)
        return;
    // At 250 ms into a second the wait is 750 ms; exactly on a second it is 1000, never zero.
    const auto untilNextSecond = std::chrono::milliseconds(1000 - m_clock->now().time().msec());
    m_tick = m_clock->schedule(untilNextSecond, this, [this] {
        // Cleared first: armTick() returns while m_tick is set, and the beat would stop after one
        // tick.
        m_tick = 0;
        Q_EMIT endedTimeChanged();
        armTick();
    });
}
