/*
 * Serves one task's switch history to QML as a flat list. setRows replaces the content,
 * redrawRunning refreshes running durations, and data works out the texts on each read from the
 * row, the tick, the clock's time zone and the shared drafts. Tick, clock and drafts are borrowed,
 * so they must outlive their use here.
 */
#include "ui/day/SwitchHistoryModel.h"

#include "platform/Clock.h"
#include "store/DateUtils.h"
#include "store/TextLimits.h"
#include "store/TimeTick.h"

SwitchHistoryModel::SwitchHistoryModel(TimeTick* tick, Clock* clock, const ReasonDrafts* drafts, QObject* parent)
    : SplicedListModel(parent), m_tick(tick), m_clock(clock), m_drafts(drafts)
{
    // Drafts are not part of a row, so setRows would not notice them change; this signal is what
    // makes views read the two roles again. The loop goes on after a match because two entries
    // starting at the same instant can share one switch record.
    connect(drafts, &ReasonDrafts::changed, this, [this](const QString& logId) {
        for (int i = 0; i < int(m_rows.size()); ++i)
            if (m_rows[i].switchLog && m_rows[i].switchLog->id == logId)
                Q_EMIT dataChanged(index(i), index(i), {ReasonEditingRole, ReasonDraftRole});
    });
}

void SwitchHistoryModel::setRows(QList<DayRows::SwitchRow> rows)
{
    // The comparison covers whole rows, so a new reason or source task still gets through, while
    // an identical list signals nothing.
    if (rows == m_rows)
        return;
    // Rows are matched by entry id alone, so an entry whose number, end or reason changed still
    // counts as the same row.
    spliceRows(m_rows, std::move(rows),
               [](const DayRows::SwitchRow& a, const DayRows::SwitchRow& b) { return a.entry.id == b.entry.id; });
}

void SwitchHistoryModel::redrawRunning()
{
    // An entry without an end is running. Only its duration is announced, so the other roles are
    // not read again on a beat.
    for (int i = 0; i < int(m_rows.size()); ++i)
        if (!m_rows[i].entry.endedAt)
            Q_EMIT dataChanged(index(i), index(i), {DurationRole});
}

int SwitchHistoryModel::rowCount(const QModelIndex& parent) const
{
    // A flat list has no children, so a valid parent gets 0.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SwitchHistoryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const DayRows::SwitchRow& r = m_rows.at(index.row());
    const TimeEntry& e = r.entry;
    switch (role) {
    case EntryIdRole: return e.id;
    case NumberRole: return r.number;
    case StartRole: return DayRows::clockTime(e.startedAt, m_clock->timeZone());
    case EndRole: return e.endedAt ? DayRows::clockTime(*e.endedAt, m_clock->timeZone()) : QString();
    case RunningRole: return !e.endedAt;
    // The present comes from the shared tick, not from the clock, which supplies only the zone.
    case DurationRole: return formatDuration(DayRows::shownMs(e, m_tick->now(), m_clock->timeZone()));
    case FromTitleRole: return r.fromTask ? r.fromTask->title : QString();
    case HasFromRole: return r.fromTask.has_value();
    case LogIdRole: return r.switchLog ? r.switchLog->id : QString();
    case HasLogRole: return r.switchLog.has_value();
    case ReasonRole: return r.switchLog ? shownLine(r.switchLog->reason.value_or(QString())) : QString();
    case ShowsReasonRole: return DayRows::showsReason(r.switchLog);
    case LastRole: return index.row() == int(m_rows.size()) - 1;
    // A row without a switch record has no id to look drafts up by, so its editor reads as closed
    // and its draft as empty.
    case ReasonEditingRole: return r.switchLog && m_drafts->of(r.switchLog->id).editing;
    case ReasonDraftRole: return r.switchLog ? m_drafts->of(r.switchLog->id).text : QString();
    default: return {};
    }
}

QHash<int, QByteArray> SwitchHistoryModel::roleNames() const
{
    return {{EntryIdRole, "entryId"},
            {NumberRole, "number"},
            {StartRole, "start"},
            {EndRole, "end"},
            {RunningRole, "running"},
            {DurationRole, "duration"},
            {FromTitleRole, "fromTitle"},
            {HasFromRole, "hasFrom"},
            {LogIdRole, "logId"},
            {HasLogRole, "hasLog"},
            {ReasonRole, "reason"},
            {ShowsReasonRole, "showsReason"},
            {LastRole, "last"},
            {ReasonEditingRole, "reasonEditing"},
            {ReasonDraftRole, "reasonDraft"}};
}
