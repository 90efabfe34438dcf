#pragma once

#include "store/Records.h"
#include "ui/day/ReasonDrafts.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class AppStore;
class Clock;
class RowsModel;
class SwitchHistoryModel;
class TimeTick;

// The viewed day's task cards, in the store's order. A change of the store is
// applied as removals, moves, insertions and changed rows matched by task id, so a
// card that stays keeps its delegate and with it its own state (open history, an
// editor being typed in). A card's open sections and their rows are kept here, by
// task id, for as long as the task stays in the list, so a view that makes cards
// only while they are in sight loses nothing; they follow every refresh in place.
// Store signals are gathered into one refresh per turn of the event loop; only the
// running durations redraw on a beat of the tick.
class DayCardsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by DayView")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    Q_PROPERTY(QString firstTaskId READ firstTaskId NOTIFY countChanged)
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        RunningRole,
        StatusRole,
        DurationRole,
        EntryCountRole,
        HasHistoryRole,
        TagIdRole,
        TagNameRole,
        TagColorRole,
        HasTagRole,
        ActivityOpenRole,
        LogOpenRole,
        SavedRole,
        // The open switch history (`SwitchHistoryModel`) and chain of linked tasks
        // (a `RowsModel` of "taskId", "day", "total", "switches", "current"); null while closed.
        SwitchRowsRole,
        ChainRole,
    };

    struct Card
    {
        TaskModel task;
        int entryCount = 0;
        bool hasHistory = false;
        QString tagName;
        qint64 tagColor = 0;
        bool knownTag = false;
        // False for a task started while saves fail: not shown as running until it is on disk.
        bool saved = true;

        friend bool operator==(const Card&, const Card&) = default;
    };

    DayCardsModel(AppStore* store, TimeTick* tick, Clock* clock, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<Card>& cards() const { return m_cards; }
    QString firstTaskId() const;
    // Applies the store's present list now (the queued refresh calls it).
    void refresh();
    bool refreshPending() const { return m_pending; }

    // A card's switch history and chain of linked tasks, opened or closed.
    Q_INVOKABLE void setActivityOpen(const QString& taskId, bool open);
    Q_INVOKABLE void setLogOpen(const QString& taskId, bool open);
    // The reason editors of every card's history rows.
    ReasonDrafts& drafts() { return m_drafts; }

Q_SIGNALS:
    void countChanged();
    // After every refresh, the open sections too: what else the day shows follows it.
    void refreshed();
    // A task now leads the list because it was started or resumed: the page goes to its top.
    void runningTaskLeads();

private:
    void scheduleRefresh();
    QList<Card> build() const;
    void redrawRunning();
    template <typename Section, typename Make>
    void setOpen(QHash<QString, Section*>& open, const QString& taskId, bool isOpen, const QList<int>& roles,
                 Make make);
    // Reads again what the card's open sections show.
    void loadSections(const Card& card);
    void closeSections(const QString& taskId);

    QPointer<AppStore> m_store;
    TimeTick* m_tick;
    Clock* m_clock;
    QList<Card> m_cards;
    ReasonDrafts m_drafts;
    QHash<QString, SwitchHistoryModel*> m_histories;
    QHash<QString, RowsModel*> m_chains;
    bool m_pending = false;
};
