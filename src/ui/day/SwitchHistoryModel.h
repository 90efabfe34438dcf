#pragma once

#include "ui/day/DayRows.h"
#include "ui/day/ReasonDrafts.h"
#include "ui/design/SplicedListModel.h"

#include <QtQml/qqmlregistration.h>

class Clock;
class TimeTick;

// One card's switch history: a row per entry of the viewed day, with the switch
// record that opened it and the task that record switched away from. Rows set
// again are matched by entry, so a row that stays keeps its delegate; a reason
// being typed is a role of its row, which a keystroke changes alone; a beat of the
// tick redraws the running rows' durations alone.
class SwitchHistoryModel : public SplicedListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by DayCardsModel")
public:
    enum Role {
        EntryIdRole = Qt::UserRole + 1,
        NumberRole,
        StartRole,
        EndRole,
        RunningRole,
        DurationRole,
        FromTitleRole,
        HasFromRole,
        LogIdRole,
        HasLogRole,
        ReasonRole,
        ShowsReasonRole,
        LastRole,
        // The row's reason editor (`ReasonDrafts`): open, and what was typed in it.
        ReasonEditingRole,
        ReasonDraftRole,
    };

    SwitchHistoryModel(TimeTick* tick, Clock* clock, const ReasonDrafts* drafts, QObject* parent = nullptr);

    void setRows(QList<DayRows::SwitchRow> rows);
    void redrawRunning();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    TimeTick* m_tick;
    Clock* m_clock;
    const ReasonDrafts* m_drafts;
    QList<DayRows::SwitchRow> m_rows;
};
