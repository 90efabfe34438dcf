/*
 * Turns the month on show into grid cells, and clicks, quick picks and month steps into calls on
 * the store. Cells are computed on each read from the viewed day or range, the days with entries
 * and the clock; of these only the set of days with entries is cached. Store signals lead to
 * changed(), on which the views read again. appear() picks the month and starts the midnight
 * timer, disappear() stops it, and a completed choice ends in finish(). The code compares day keys
 * as text and relies on that order being the order of the dates.
 */
#include "ui/day/DayCalendar.h"

#include "store/AppStore.h"
#include "store/DateUtils.h"
#include "store/StoreHistory.h"
#include "store/StoreReconciler.h"
#include "store/ViewedDays.h"
#include "ui/design/LocalCalendar.h"
#include "ui/design/MonthGrid.h"

#include <QVariantMap>

#include <algorithm>
#include <chrono>

namespace {
QDate firstOfMonth(QDate d)
{
    // Month steps and limits compare whole dates, so each month is represented by its first day.
    return QDate(d.year(), d.month(), 1);
}
} // namespace

DayCalendar::DayCalendar(AppStore* store, Clock* clock, LocalCalendar* calendar, QObject* parent)
    : QObject(parent), m_store(store), m_clock(clock), m_calendar(calendar),
      m_displayMonth(firstOfMonth(clock->now().toTimeZone(clock->timeZone()).date()))
{
    for (auto signal : {&ViewedDays::currentDateChanged, &ViewedDays::endDateChanged})
        connect(&store->days(), signal, this, &DayCalendar::changed);
    connect(&store->history(), &StoreHistory::earliestDateChanged, this, &DayCalendar::changed);
    connect(&store->records(), &StoreRecords::timeEntriesChanged, this, [this] {
        // The month may be the same while its entries differ, so the month check in
        // daysWithEntries() would not notice; the set is dropped here.
        m_entryDays.reset();
        Q_EMIT changed();
    });
}

DayCalendar::~DayCalendar()
{
    disappear();
}

QString DayCalendar::todayKey() const
{
    return dayKeyOf(m_clock->now(), m_clock->timeZone());
}

QString DayCalendar::monthTitle() const
{
    return m_calendar->monthTitle(m_displayMonth);
}

QStringList DayCalendar::weekdays() const
{
    return {QStringLiteral("Mo"), QStringLiteral("Tu"), QStringLiteral("We"), QStringLiteral("Th"),
            QStringLiteral("Fr"), QStringLiteral("Sa"), QStringLiteral("Su")};
}

QSet<QString> DayCalendar::daysWithEntries() const
{
    // Read again after a reset or when another month is on show. The last day comes from stepping
    // a month on and a day back: 1 February 2024 gives 1 March, then 29 February.
    if (!m_entryDays || m_entryDaysMonth != m_displayMonth) {
        m_entryDays = m_store->history().entryDays(m_displayMonth, m_displayMonth.addMonths(1).addDays(-1));
        m_entryDaysMonth = m_displayMonth;
    }
    return *m_entryDays;
}

QList<DayCalendar::Cell> DayCalendar::monthCells() const
{
    const QTimeZone zone = m_clock->timeZone();
    const QSet<QString> withEntries = daysWithEntries();
    const QString today = todayKey();
    const QString current = m_store->days().currentDate();
    const std::optional<QString> end = m_store->days().endDate();
    QList<Cell> out;
    for (const MonthGrid::Cell& g : MonthGrid::cells(m_displayMonth, zone)) {
        Cell c{g.id, g.day};
        // Blank cells around the month keep an empty key and false flags, so they are neither
        // highlighted nor pickable.
        if (g.day) {
            c.key = dayKeyOf(QDate(m_displayMonth.year(), m_displayMonth.month(), *g.day));
            c.hasEntries = withEntries.contains(c.key);
            c.today = c.key == today;
            c.future = today < c.key;
            c.selected = !end && c.key == current;
            c.inRange = end && current <= c.key && c.key <= *end;
            // With a range from the 4th to the 6th, the 5th is just in range while the 4th and 6th
            // are endpoints too. Without a range, the endpoint is the pending start of a
            // Shift-click, so it is highlighted before the store knows of it.
            c.endpoint = end ? (c.key == current || c.key == *end) : c.key == m_rangeStart;
        }
        out.append(c);
    }
    return out;
}

QVariantList DayCalendar::cells() const
{
    QVariantList out;
    for (const Cell& c : monthCells())
        out.append(QVariantMap{{QStringLiteral("cellId"), c.id},
                               {QStringLiteral("day"), c.day ? QVariant(*c.day) : QVariant()},
                               {QStringLiteral("key"), c.key},
                               {QStringLiteral("hasEntries"), c.hasEntries},
                               {QStringLiteral("today"), c.today},
                               {QStringLiteral("future"), c.future},
                               {QStringLiteral("inRange"), c.inRange},
                               {QStringLiteral("highlighted"), c.highlighted()}});
    return out;
}

std::optional<QDate> DayCalendar::earliestMonth() const
{
    // No earliest date, or one that does not parse, gives nullopt, which the callers take as no
    // lower limit.
    const auto earliest = m_store->history().earliestDate();
    if (!earliest)
        return std::nullopt;
    const auto day = parseDayKey(*earliest);
    if (!day)
        return std::nullopt;
    return firstOfMonth(*day);
}

bool DayCalendar::canStepBack() const
{
    const auto earliest = earliestMonth();
    const QDate back = m_displayMonth.addMonths(-1);
    return !earliest || !back.isValid() || back >= *earliest;
}

bool DayCalendar::isShowingCurrentMonth() const
{
    const QDate now = m_clock->now().toTimeZone(m_clock->timeZone()).date();
    return m_displayMonth.year() == now.year() && m_displayMonth.month() == now.month();
}

void DayCalendar::setDisplayMonth(QDate month)
{
    m_displayMonth = firstOfMonth(month);
    // Announced before the pull, so the grid changes month at once and entries that arrive later
    // redraw it through the store's signals.
    Q_EMIT changed();
    pullDisplayedMonth();
}

void DayCalendar::pullDisplayedMonth()
{
    const QDate last = m_displayMonth.addMonths(1).addDays(-1);
    if (m_displayMonth.isValid() && last.isValid())
        m_store->reconciler().ensureRangeLoaded(dayKeyOf(m_displayMonth), dayKeyOf(last));
}

void DayCalendar::appear()
{
    // A range start left from an earlier opening must not turn the first click into the end of a
    // range.
    m_rangeStart.reset();
    if (const auto viewed = parseDayKey(m_store->days().currentDate()))
        m_displayMonth = firstOfMonth(*viewed);
    else
        m_displayMonth = firstOfMonth(m_clock->now().toTimeZone(m_clock->timeZone()).date());
    Q_EMIT changed();
    pullDisplayedMonth();
    armMidnight();
}

void DayCalendar::disappear()
{
    if (m_midnight)
        m_clock->cancel(m_midnight);
    m_midnight = 0;
}

void DayCalendar::armMidnight()
{
    // "Today" moves when the day rolls over while the calendar is open.
    disappear();
    const QTimeZone zone = m_clock->timeZone();
    const QDateTime now = m_clock->now();
    // The next start of day in the clock's zone, not 24 hours from now, since a day with a clock
    // change is longer or shorter. At 23:59:30 the delay is 30000 ms; it is kept at 1 ms or more
    // if that moment is not ahead of now.
    const qint64 next = startOfDayMs(now.toTimeZone(zone).date().addDays(1), zone);
    const auto delay = std::chrono::milliseconds(std::max<qint64>(1, next - now.toMSecsSinceEpoch()));
    m_midnight = m_clock->schedule(delay, this, [this] {
        // This timer has fired, so its id is forgotten before armMidnight() calls disappear(),
        // which would cancel it.
        m_midnight = 0;
        Q_EMIT changed();
        armMidnight();
    });
}

void DayCalendar::stepMonth(int months)
{
    const QDate target = m_displayMonth.addMonths(months);
    if (!target.isValid())
        return;
    // Both limits are inclusive: the current month and the earliest month can be shown, and a step
    // past either changes nothing. With March the earliest, a step of -1 from March is ignored.
    const QDate now = m_clock->now().toTimeZone(m_clock->timeZone()).date();
    if (target > firstOfMonth(now))
        return;
    if (const auto earliest = earliestMonth(); earliest && target < *earliest)
        return;
    setDisplayMonth(target);
}

void DayCalendar::finish()
{
    // Reset before the signal, so that views reading picking() and the quick picks already see the
    // range as over.
    m_rangeStart.reset();
    Q_EMIT changed();
    Q_EMIT closeRequested();
}

void DayCalendar::tapDay(const QString& key, bool shift)
{
    // A day after today is ignored even as the second click of a range, and the pending start
    // stays.
    if (todayKey() < key)
        return;
    // The second click completes the range with or without Shift. The ends may come in either
    // order: a start on the 10th and a click on the 7th give the 7th to the 10th. The same day
    // twice is a single day.
    if (m_rangeStart) {
        const QString start = *m_rangeStart;
        if (start == key)
            m_store->days().goToDay(key);
        else
            m_store->days().setRange(std::min(start, key), std::max(start, key));
        finish();
        return;
    }
    if (shift) {
        // The store is left alone until the other end is known, and the calendar stays open for
        // it.
        m_rangeStart = key;
        Q_EMIT changed();
        return;
    }
    m_store->days().goToDay(key);
    finish();
}

void DayCalendar::cancelRange()
{
    // Does not go through finish(): cancelling leaves the calendar open and the viewed day as it
    // was.
    m_rangeStart.reset();
    Q_EMIT changed();
}

void DayCalendar::pickToday()
{
    m_store->days().goToDay(todayKey());
    finish();
}

void DayCalendar::pickYesterday()
{
    m_store->days().goToDay(shiftDayKey(todayKey(), -1));
    finish();
}

void DayCalendar::pickThisWeek()
{
    const QTimeZone zone = m_clock->timeZone();
    // Ends at today rather than at the end of the week, so the range holds no future days.
    m_store->days().setRange(dayKeyOf(startOfWeek(m_clock->now(), zone), zone), todayKey());
    finish();
}

QVariantList DayCalendar::quickPicks() const
{
    const auto chip = [](const char* id, const char* label) {
        return QVariantMap{{QStringLiteral("id"), QString::fromLatin1(id)},
                           {QStringLiteral("label"), QString::fromLatin1(label)}};
    };
    if (picking())
        return {chip("cancel", "Cancel")};
    // These ids are the ones pickQuick() compares with; change them in both places.
    return {chip("today", "Today"), chip("yesterday", "Yesterday"), chip("thisWeek", "This week")};
}

void DayCalendar::pickQuick(const QString& id)
{
    if (id == u"cancel")
        cancelRange();
    else if (id == u"today")
        pickToday();
    else if (id == u"yesterday")
        pickYesterday();
    else if (id == u"thisWeek")
        pickThisWeek();
}

int DayCalendar::startCell() const
{
    const QList<Cell> all = monthCells();
    const QString viewed = m_store->days().currentDate();
    // Remembers the first pickable cell as the fallback while the search for the viewed day goes
    // on. It stays -1 when the month has no day up to today.
    int first = -1;
    for (int i = 0; i < all.size(); ++i) {
        if (!all[i].day || all[i].future)
            continue;
        if (all[i].key == viewed)
            return i;
        if (first < 0)
            first = i;
    }
    return first;
}

int DayCalendar::stepCell(int index, int step) const
{
    // A step of 0 would never leave its cell, and the loop below would not end on a blank one.
    if (step == 0)
        return -1;
    const QList<Cell> all = monthCells();
    // Starts one step away, so the given cell itself is not an answer. From index 10 by 7 it tries
    // 17, 24 and 31 until one is pickable. The index is widened before the addition so that the
    // sum cannot overflow an int.
    for (qsizetype i = qsizetype(index) + step; i >= 0 && i < all.size(); i += step)
        if (all[i].day && !all[i].future)
            return int(i);
    return -1;
}
