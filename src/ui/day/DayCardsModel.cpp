/*
 * Presents the tasks of the viewed day as list rows, one card each, and keeps them in step with
 * the store without resetting the model. Store signals only queue a refresh; refresh() builds the
 * wanted list and edits the current rows into it, so the views keep the delegates of cards that
 * stay. An opened section is a child model in a hash keyed by task id, and being in the hash is
 * what makes it open. The time tick goes past all this: it announces new durations for active
 * cards and passes the beat to the open switch histories.
 */
#include "ui/day/DayCardsModel.h"

#include "store/AppStore.h"
#include "store/DateUtils.h"
#include "store/TextLimits.h"
#include "store/TimeTick.h"
#include "store/UnsavedChanges.h"
#include "store/ViewedDays.h"
#include "ui/day/DayRows.h"
#include "ui/day/SwitchHistoryModel.h"
#include "ui/design/RowsModel.h"

#include <algorithm>

namespace {

// The chips of a task's chain of linked tasks, the task's own marked current.
QList<QVariantMap> chainRows(AppStore& store, const QString& taskId)
{
    QList<QVariantMap> out;
    // A negative total is shown as zero.
    for (const TaskLogEntry& e : store.days().activityLog(taskId))
        out.append({{QStringLiteral("taskId"), e.task.id},
                    {QStringLiteral("day"), dayKeyLabel(e.date)},
                    {QStringLiteral("total"), formatDuration(std::max<qint64>(0, e.totalMs))},
                    {QStringLiteral("switches"), DayRows::switchCountText(e.switchCount)},
                    {QStringLiteral("current"), e.task.id == taskId}});
    return out;
}

} // namespace

DayCardsModel::DayCardsModel(AppStore* store, TimeTick* tick, Clock* clock, QObject* parent)
    : QAbstractListModel(parent), m_store(store), m_tick(tick), m_clock(clock)
{
    // Filled directly, without row signals: no view can be attached during construction.
    m_cards = build();
    for (auto signal : {&ViewedDays::tasksToShowChanged, &ViewedDays::dateEntriesChanged,
                        &ViewedDays::dateSwitchLogsChanged, &ViewedDays::currentDateChanged})
        connect(&store->days(), signal, this, &DayCardsModel::scheduleRefresh);
    for (auto signal : {&StoreRecords::tagsChanged, &StoreRecords::tasksByIdChanged})
        connect(&store->records(), signal, this, &DayCardsModel::scheduleRefresh);
    connect(&store->unsaved(), &UnsavedChanges::notYetSavedChanged, this, &DayCardsModel::scheduleRefresh);
    connect(tick, &TimeTick::nowChanged, this, &DayCardsModel::redrawRunning);
}

void DayCardsModel::scheduleRefresh()
{
    // One operation of the store emits several signals: the cards follow once.
    if (m_pending)
        return;
    m_pending = true;
    // Queued, so it runs from the event loop after the store's current operation has returned, and
    // build() sees its final state. Qt drops the call if the model is destroyed first.
    QMetaObject::invokeMethod(this, &DayCardsModel::refresh, Qt::QueuedConnection);
}

QList<DayCardsModel::Card> DayCardsModel::build() const
{
    QList<Card> out;
    if (!m_store)
        return out;
    const QList<TaskModel>& tasks = m_store->days().tasksToShow();
    QHash<QString, int> entries;
    // A missing key starts at 0, so the first entry of a task makes its count 1; tasks without
    // entries read 0 below.
    for (const TimeEntry& e : m_store->days().dateEntries())
        ++entries[e.taskId];
    const QHash<QString, QString> successors = m_store->days().successorMap();
    const QHash<QString, TagModel>& tags = m_store->tagsById();
    out.reserve(tasks.size());
    for (const TaskModel& t : tasks) {
        // The last value is hasHistory: a task counts as linked when it continues another one or
        // when another one continues it.
        Card c{t, entries.value(t.id), t.previousTaskId.has_value() || successors.contains(t.id)};
        c.saved = !m_store->unsaved().notYetSaved(t.id);
        // A tag id that is not among the known tags leaves knownTag false and the name unset,
        // though TagIdRole still returns the id.
        if (t.tagId)
            if (const auto tag = tags.constFind(*t.tagId); tag != tags.cend()) {
                c.tagName = bidiIsolated(tag->name);
                c.tagColor = tag->colorIndex;
                c.knownTag = true;
            }
        out.append(c);
    }
    return out;
}

void DayCardsModel::refresh()
{
    // Cleared before the work, so a store change during the refresh queues another one instead of
    // being lost.
    m_pending = false;
    const QList<Card> next = build();
    // Taken before the rows change, to tell below whether another task has come to the top.
    const QString firstBefore = firstTaskId();

    QSet<QString> kept;
    for (const Card& c : next)
        kept.insert(c.task.id);
    // Backwards, so that a removal does not shift the rows still to be checked.
    for (int i = int(m_cards.size()) - 1; i >= 0; --i)
        if (!kept.contains(m_cards[i].task.id)) {
            beginRemoveRows({}, i, i);
            // A task that leaves the day loses its open sections; if it comes back, its card
            // starts closed.
            closeSections(m_cards.takeAt(i).task.id);
            endRemoveRows();
        }

    // Every card left is in `next`: bring each into place, in order.
    for (int i = 0; i < int(next.size()); ++i) {
        const QString& id = next[i].task.id;
        if (i < int(m_cards.size()) && m_cards[i].task.id == id) {
            // Equal cards send no signal, so the views do not redraw them.
            if (!(m_cards[i] == next[i])) {
                m_cards[i] = next[i];
                Q_EMIT dataChanged(index(i), index(i));
            }
            continue;
        }
        // Rows before i are settled, so the search starts after it. Going from A B C to C A B, row
        // 0 finds C at 2 and moves it up; A and B then already match and need no move.
        int from = -1;
        for (int j = i + 1; j < int(m_cards.size()); ++j)
            if (m_cards[j].task.id == id) {
                from = j;
                break;
            }
        if (from >= 0) {
            // from is greater than i here, so the target lies outside the moved row, as
            // beginMoveRows() demands, and means "before row i" both there and in the list's own
            // move.
            beginMoveRows({}, from, from, {}, i);
            m_cards.move(from, i);
            endMoveRows();
            // The move carried the old card along; its content may have changed in the same
            // refresh.
            if (!(m_cards[i] == next[i])) {
                m_cards[i] = next[i];
                Q_EMIT dataChanged(index(i), index(i));
            }
        } else {
            beginInsertRows({}, i, i);
            m_cards.insert(i, next[i]);
            endInsertRows();
        }
    }
    // Done for unchanged cards too: sections also show switch logs and linked tasks, which can
    // change while the card compares equal.
    for (const Card& c : std::as_const(m_cards))
        loadSections(c);
    Q_EMIT countChanged(); // also carries a change of the first card
    // Sent when a different task has come first and it is active, not when the task already
    // leading is started. After an empty list, firstBefore is empty, so an active first card
    // counts as new.
    if (!m_cards.isEmpty() && m_cards.first().task.id != firstBefore && m_cards.first().task.isActive)
        Q_EMIT runningTaskLeads();
    Q_EMIT refreshed();
}

void DayCardsModel::redrawRunning()
{
    // Names the one role that moves with time, so views do not read the rest of the card again.
    for (int i = 0; i < int(m_cards.size()); ++i)
        if (m_cards[i].task.isActive)
            Q_EMIT dataChanged(index(i), index(i), {DurationRole});
    for (SwitchHistoryModel* history : std::as_const(m_histories))
        history->redrawRunning();
}

void DayCardsModel::setActivityOpen(const QString& taskId, bool open)
{
    setOpen(m_histories, taskId, open, {ActivityOpenRole, SwitchRowsRole},
            [this] { return new SwitchHistoryModel(m_tick, m_clock, &m_drafts, this); });
}

void DayCardsModel::setLogOpen(const QString& taskId, bool open)
{
    setOpen(m_chains, taskId, open, {LogOpenRole, ChainRole}, [this] {
        return new RowsModel({"taskId", "day", "total", "switches", "current"}, "taskId", this);
    });
}

template <typename Section, typename Make>
void DayCardsModel::setOpen(QHash<QString, Section*>& open, const QString& taskId, bool isOpen, const QList<int>& roles,
                            Make make)
{
    // An id without a card, or a section already in the wanted state, changes nothing and sends no
    // signal.
    const auto card =
        std::find_if(m_cards.cbegin(), m_cards.cend(), [&](const Card& c) { return c.task.id == taskId; });
    if (card == m_cards.cend() || open.contains(taskId) == isOpen)
        return;
    if (isOpen) {
        // Inserted first, since loadSections() finds the section through the hash, and filled
        // before dataChanged, so a view gets a model that already has its rows.
        open.insert(taskId, make());
        loadSections(*card);
    } else {
        // a view may still hold it until it sees the change
        open.take(taskId)->deleteLater();
    }
    const QModelIndex at = index(int(card - m_cards.cbegin()));
    Q_EMIT dataChanged(at, at, roles);
}

void DayCardsModel::loadSections(const Card& card)
{
    const QString& id = card.task.id;
    // Closed sections give null here and cost nothing. An open section whose task has lost its
    // entries or links stays open with no rows.
    if (SwitchHistoryModel* history = m_histories.value(id)) {
        history->setRows(card.entryCount > 0 ? DayRows::switchHistoryRows(id, m_store->days().dateEntries(),
                                                                          m_store->days().dateSwitchLogs(),
                                                                          m_store->tasksById(), m_clock->timeZone())
                                             : QList<DayRows::SwitchRow>());
    }
    if (RowsModel* chain = m_chains.value(id))
        chain->setRows(card.hasHistory ? chainRows(*m_store, id) : QList<QVariantMap>());
}

void DayCardsModel::closeSections(const QString& taskId)
{
    // No dataChanged for the section roles: the caller is removing the whole row.
    if (SwitchHistoryModel* history = m_histories.take(taskId))
        history->deleteLater();
    if (RowsModel* chain = m_chains.take(taskId))
        chain->deleteLater();
}

int DayCardsModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a card has no child rows, so a valid parent gets 0.
    return parent.isValid() ? 0 : int(m_cards.size());
}

QString DayCardsModel::firstTaskId() const
{
    return m_cards.isEmpty() ? QString() : m_cards.first().task.id;
}

QVariant DayCardsModel::data(const QModelIndex& index, int role) const
{
    if (!m_store || !index.isValid() || index.row() >= int(m_cards.size()))
        return {};
    const Card& c = m_cards.at(index.row());
    switch (role) {
    case IdRole: return c.task.id;
    case TitleRole: return c.task.title;
    // An active task that is not yet saved is not reported as running.
    case RunningRole: return c.task.isActive && c.saved;
    case SavedRole: return c.saved;
    case StatusRole: return c.task.status;
    case DurationRole:
        // Worked out on each read from the tick's time and not kept in the card, so
        // redrawRunning() need only announce the role.
        return formatDuration(
            DayRows::shownTotalMs(c.task.id, m_store->days().dateEntries(), m_tick->now(), m_clock->timeZone()));
    case EntryCountRole: return c.entryCount;
    case HasHistoryRole: return c.hasHistory;
    case TagIdRole: return c.task.tagId.value_or(QString());
    case TagNameRole: return c.tagName;
    case TagColorRole: return c.tagColor;
    case HasTagRole: return c.knownTag;
    case ActivityOpenRole: return m_histories.contains(c.task.id);
    case LogOpenRole: return m_chains.contains(c.task.id);
    // Null while the section is closed; setOpen() announces this role together with the open flag.
    case SwitchRowsRole: return QVariant::fromValue<QObject*>(m_histories.value(c.task.id));
    case ChainRole: return QVariant::fromValue<QObject*>(m_chains.value(c.task.id));
    default: return {};
    }
}

QHash<int, QByteArray> DayCardsModel::roleNames() const
{
    // QML delegates reach the roles by these names, so renaming one breaks the bindings that use
    // it.
    return {{IdRole, "taskId"},
            {TitleRole, "title"},
            {RunningRole, "running"},
            {StatusRole, "status"},
            {DurationRole, "duration"},
            {EntryCountRole, "entryCount"},
            {HasHistoryRole, "hasHistory"},
            {TagIdRole, "tagId"},
            {TagNameRole, "tagName"},
            {TagColorRole, "tagColor"},
            {HasTagRole, "hasTag"},
            {ActivityOpenRole, "activityOpen"},
            {LogOpenRole, "logOpen"},
            {SavedRole, "saved"},
            {SwitchRowsRole, "switchRows"},
            {ChainRole, "chain"}};
}
