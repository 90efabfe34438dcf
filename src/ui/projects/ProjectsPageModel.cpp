/*
 * Builds the projects page's rows, menu and summary from the store, and carries the page's actions
 * back to it. Store signals post one queued refresh, which reads the records and the clock anew,
 * fills the lists and then announces the change. The actions write to the store and leave the rows
 * to a later refresh. Deleting and assigning first note the row acted on, and the refresh uses
 * that note to hand on the focus if the row has gone.
 */
#include "ProjectsPageModel.h"

#include "ProjectPagesServices.h"
#include "platform/Clock.h"
#include "store/AppStore.h"
#include "store/DateUtils.h"
#include "store/StoreHistory.h"
#include "store/StoreProjects.h"
#include "store/StoreReconciler.h"
#include "store/TextLimits.h"
#include "store/ViewedDays.h"
#include "ui/design/MenuItems.h"

namespace {

// The prefix keeps ids of different kinds apart in the one list: a project and a task that both
// have id 7 become "project:7" and "task:7".
QString projectKey(const QString& id)
{
    return QStringLiteral("project:") + id;
}

QString taskKey(const QString& id)
{
    return QStringLiteral("task:") + id;
}

} // namespace

ProjectsPageModel::ProjectsPageModel(QObject* parent)
    : QObject(parent), m_list(new RowsModel({"kind", "key", "id", "name", "colorIndex", "initials", "taskCount", "week",
                                             "lastEntry", "title", "first", "last"},
                                            "key", this)),
      m_deleteConfirmation(new DeleteConfirmation(this))
{
}

void ProjectsPageModel::setServices(ProjectPagesServices* services)
{
    if (m_services == services)
        return;
    // Signals of the former store must stop before the new ones are connected, or both stores
    // would trigger refreshes.
    if (m_services) {
        disconnect(&m_services->store().records(), nullptr, this, nullptr);
        disconnect(&m_services->store().days(), nullptr, this, nullptr);
    }
    m_services = services;
    if (m_services) {
        AppStore* store = &m_services->store();
        for (auto signal : {&StoreRecords::tasksChanged, &StoreRecords::timeEntriesChanged, &StoreRecords::tagsChanged,
                            &StoreRecords::activeTaskChanged})
            connect(&store->records(), signal, this, &ProjectsPageModel::scheduleRefresh);
        connect(&store->days(), &ViewedDays::dateEntriesChanged, this, &ProjectsPageModel::scheduleRefresh);
    }
    Q_EMIT servicesChanged();
    refresh();
}

void ProjectsPageModel::setNewName(const QString& name)
{
    if (m_newName == name)
        return;
    m_newName = name;
    Q_EMIT newNameChanged();
}

bool ProjectsPageModel::canCreate() const
{
    // The same cleaning as in createProject, so the button is enabled exactly when the typed name
    // would leave something to create.
    return !cleanTypedText(m_newName).isEmpty();
}

QString ProjectsPageModel::windowTitle() const
{
    return QStringLiteral("Tasks (%1d)").arg(ProjectStats::windowDays);
}

void ProjectsPageModel::createProject()
{
    const QString name = cleanTypedText(m_newName);
    if (name.isEmpty() || !m_services)
        return;
    m_services->store().projects().createTag(name);
    setNewName(QString());
}

void ProjectsPageModel::requestDelete(const QString& projectId)
{
    for (const ProjectStats::Row& row : std::as_const(m_shownRows))
        if (row.id == projectId) {
            // The stored name is raw, so it is isolated here again, as refresh does for the list.
            const QString message = QStringLiteral("Delete the \"%1\" project? Its tasks will be left untagged and its "
                                                   "voice dictionary terms will be removed. This cannot be undone.")
                                        .arg(bidiIsolated(row.name));
            // The id is captured by value: a refresh while the question is open replaces
            // m_shownRows, and a reference to the row would dangle.
            m_deleteConfirmation->ask(QStringLiteral("Delete project?"), message, [this, id = row.id] {
                if (!m_services)
                    return;
                // Noted before the store call, while the row still has its old place in the list.
                actingOn(projectKey(id));
                m_services->store().projects().deleteTag(id);
            });
            return;
        }
}

void ProjectsPageModel::assignProject(const QString& taskId, const QString& projectId)
{
    if (!m_services)
        return;
    actingOn(taskKey(taskId));
    m_services->store().projects().assignTag(taskId, projectId);
}

void ProjectsPageModel::actingOn(const QString& key)
{
    m_actedKey = key;
    // Stays -1 when no row has the key; handOnFocus then leaves the focus alone.
    m_actedRow = -1;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->get(i).value(QStringLiteral("key")).toString() == key)
            m_actedRow = i;
}

void ProjectsPageModel::handOnFocus()
{
    // Taking the key out makes the note good for one refresh, so later store changes cannot move
    // the focus again.
    const QString key = std::exchange(m_actedKey, QString());
    if (key.isEmpty() || m_actedRow < 0)
        return;
    const auto at = [&](int i, const char* role) { return m_list->get(i).value(QString::fromLatin1(role)); };
    const auto hasControl = [&](int i) { return at(i, "kind").toInt() != UntaggedLabelRow; };
    for (int i = 0; i < m_list->count(); ++i)
        if (at(i, "key").toString() == key)
            return; // still there, with its focus
    // the row now at its place, else the nearest one above it
    int target = m_actedRow;
    // The label row has no control, so it is stepped over. Deleting the last project row at 1 may
    // bring the label to 1 and a task to 2: the focus goes to 2.
    while (target < m_list->count() && !hasControl(target))
        ++target;
    // Nothing at or below the old place, so search upwards. With a project at 0, the label at 1
    // and one task at 2, assigning that task leaves one row: min(2, 1) - 1 = 0, the project. An
    // empty list gives -1.
    if (target >= m_list->count())
        for (target = std::min(m_actedRow, m_list->count()) - 1; target >= 0 && !hasControl(target); --target) {
        }
    Q_EMIT focusRowRequested(target);
}

void ProjectsPageModel::loadRecentRange()
{
    if (!m_services)
        return;
    AppStore& store = m_services->store();
    const QString today = store.todayKey();
    // The shift is 1 - 30 = -29 days, since today counts as one of the 30: on January 30 the range
    // starts on January 1.
    store.reconciler().ensureRangeLoaded(shiftDayKey(today, 1 - ProjectStats::windowDays), today);
}

void ProjectsPageModel::scheduleRefresh()
{
    if (m_refreshPosted)
        return;
    m_refreshPosted = true;
    // Queued, so a burst of store signals ends in one refresh, after the code that emitted them
    // has returned to the event loop.
    QMetaObject::invokeMethod(this, &ProjectsPageModel::refresh, Qt::QueuedConnection);
}

void ProjectsPageModel::refresh()
{
    // Cleared before the early return; otherwise a refresh without services would block all later
    // scheduled ones.
    m_refreshPosted = false;
    if (!m_services)
        return;
    AppStore& store = m_services->store();
    Clock& clock = m_services->clock();
    // One reading of the clock serves both the window's start and the rows, so they agree on the
    // day even around midnight.
    const QDateTime now = clock.now();
    const QTimeZone zone = clock.timeZone();
    const QString windowStart = shiftDayKey(dayKeyOf(now, zone), 1 - ProjectStats::windowDays);
    m_shownRows =
        ProjectStats::rows(store.tags(), store.tasks(), store.history().entriesForProjectStats(windowStart), now, zone);

    m_rows.clear();
    m_rows.reserve(m_shownRows.size());
    m_widestWeek.clear();
    for (const ProjectStats::Row& row : std::as_const(m_shownRows)) {
        const QString week = formatDuration(row.weekMs);
        // Length is compared in characters, not in drawn width; of equally long texts the first
        // stays.
        if (week.size() > m_widestWeek.size())
            m_widestWeek = week;
        // Initials come from the raw name, so nothing that bidiIsolated adds can end up in the
        // badge.
        m_rows.append(QVariantMap{
            {QStringLiteral("id"), row.id},
            {QStringLiteral("name"), bidiIsolated(row.name)},
            {QStringLiteral("colorIndex"), row.colorIndex},
            {QStringLiteral("initials"), ProjectStats::initials(row.name)},
            {QStringLiteral("taskCount"), row.taskCount},
            {QStringLiteral("week"), week},
            {QStringLiteral("lastEntry"), row.lastEntry},
        });
    }
    m_untagged.clear();
    for (const TaskModel& task : ProjectStats::untaggedTasks(store.tasks()))
        m_untagged.append(QVariantMap{{QStringLiteral("id"), task.id}, {QStringLiteral("title"), task.title}});
    m_assignMenu.clear();
    for (const TagModel& tag : store.tags())
        m_assignMenu.append(MenuItems::entry(bidiIsolated(tag.name), tag.id));
    m_hasProjects = !store.tags().isEmpty();
    // every row has every role: a row made for one kind may be reused for another
    const QVariantMap blank{
        {QStringLiteral("id"), QString()},        {QStringLiteral("name"), QString()},
        {QStringLiteral("colorIndex"), 0},        {QStringLiteral("initials"), QString()},
        {QStringLiteral("taskCount"), 0},         {QStringLiteral("week"), QString()},
        {QStringLiteral("lastEntry"), QString()}, {QStringLiteral("title"), QString()},
        {QStringLiteral("first"), false},         {QStringLiteral("last"), false},
    };
    const auto row = [&](RowKind kind, const QString& key, const QVariantMap& values) {
        QVariantMap item = blank;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            item.insert(it.key(), it.value());
        // Set after the values are merged, so no entry of theirs can replace the row's kind or
        // key.
        item.insert(QStringLiteral("kind"), int(kind));
        item.insert(QStringLiteral("key"), key);
        return item;
    };
    QList<QVariantMap> list;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        QVariantMap item =
            row(ProjectRow, projectKey(m_rows[i].toMap().value(QStringLiteral("id")).toString()), m_rows[i].toMap());
        item.insert(QStringLiteral("last"), i == m_rows.size() - 1);
        list.append(item);
    }
    // Without projects there is nothing to assign a task to, so the label and the tasks stay out
    // of the list, though m_untagged still holds them.
    if (m_hasProjects && !m_untagged.isEmpty()) {
        list.append(row(UntaggedLabelRow, QStringLiteral("untaggedLabel"), {}));
        for (qsizetype i = 0; i < m_untagged.size(); ++i) {
            QVariantMap item = row(TaskRow, taskKey(m_untagged[i].toMap().value(QStringLiteral("id")).toString()),
                                   m_untagged[i].toMap());
            // A single task is both first and last.
            item.insert(QStringLiteral("first"), i == 0);
            item.insert(QStringLiteral("last"), i == m_untagged.size() - 1);
            list.append(item);
        }
    }
    // The list must hold the new rows before handOnFocus runs, because that looks up the acted key
    // and the target index in it.
    m_list->setRows(std::move(list));
    m_summary = ProjectStats::summaryText(store.tags().size(), m_shownRows);
    Q_EMIT changed();
    handOnFocus();
}
