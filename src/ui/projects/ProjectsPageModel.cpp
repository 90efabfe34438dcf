#include "ProjectsPageModel.h"

#include "ProjectPagesServices.h"
#include "platform/Clock.h"
#include "store/AppStore.h"
#include "store/DateUtils.h"
#include "store/TextLimits.h"
#include "ui/design/MenuItems.h"

ProjectsPageModel::ProjectsPageModel(QObject* parent) : QObject(parent) {}

void ProjectsPageModel::setServices(ProjectPagesServices* services)
{
    if (m_services == services)
        return;
    if (m_services)
        disconnect(&m_services->store(), nullptr, this, nullptr);
    m_services = services;
    if (m_services) {
        AppStore* store = &m_services->store();
        for (auto signal : {&AppStore::tasksChanged, &AppStore::timeEntriesChanged, &AppStore::tagsChanged,
                            &AppStore::dateEntriesChanged, &AppStore::activeTaskChanged})
            connect(store, signal, this, &ProjectsPageModel::scheduleRefresh);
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
    return !cleanTypedText(m_newName).isEmpty();
}

QString ProjectsPageModel::windowTitle() const
{
    return QStringLiteral("Tasks (%1d)").arg(ProjectStats::windowDays);
}

QString ProjectsPageModel::deleteMessage() const
{
    if (!m_pendingDelete)
        return {};
    return QStringLiteral("Delete the \"%1\" project? Its tasks will be left untagged and its voice dictionary terms "
                          "will be removed. This cannot be undone.")
        .arg(bidiIsolated(m_pendingDelete->name));
}

void ProjectsPageModel::createProject()
{
    const QString name = cleanTypedText(m_newName);
    if (name.isEmpty() || !m_services)
        return;
    m_services->store().createTag(name);
    setNewName(QString());
}

void ProjectsPageModel::requestDelete(const QString& projectId)
{
    for (const ProjectStats::Row& row : std::as_const(m_shownRows))
        if (row.id == projectId) {
            m_pendingDelete = row;
            Q_EMIT pendingDeleteChanged();
            return;
        }
}

void ProjectsPageModel::cancelDelete()
{
    m_pendingDelete.reset();
    Q_EMIT pendingDeleteChanged();
}

void ProjectsPageModel::confirmDelete()
{
    const auto row = std::exchange(m_pendingDelete, std::nullopt);
    Q_EMIT pendingDeleteChanged();
    if (row && m_services)
        m_services->store().deleteTag(row->id);
}

void ProjectsPageModel::assignProject(const QString& taskId, const QString& projectId)
{
    if (m_services)
        m_services->store().assignTag(taskId, projectId);
}

void ProjectsPageModel::loadRecentRange()
{
    if (!m_services)
        return;
    AppStore& store = m_services->store();
    const QString today = store.todayKey();
    store.ensureRangeLoaded(shiftDayKey(today, 1 - ProjectStats::windowDays), today);
}

void ProjectsPageModel::scheduleRefresh()
{
    if (m_refreshPosted)
        return;
    m_refreshPosted = true;
    QMetaObject::invokeMethod(this, &ProjectsPageModel::refresh, Qt::QueuedConnection);
}

void ProjectsPageModel::refresh()
{
    m_refreshPosted = false;
    if (!m_services)
        return;
    AppStore& store = m_services->store();
    Clock& clock = m_services->clock();
    const QDateTime now = clock.now();
    const QTimeZone zone = clock.timeZone();
    const QString windowStart = shiftDayKey(dayKeyOf(now, zone), 1 - ProjectStats::windowDays);
    m_shownRows = ProjectStats::rows(store.tags(), store.tasks(), store.entriesForProjectStats(windowStart), now, zone);

    m_rows.clear();
    m_rows.reserve(m_shownRows.size());
    m_widestWeek.clear();
    for (const ProjectStats::Row& row : std::as_const(m_shownRows)) {
        const QString week = formatDuration(row.weekMs);
        if (week.size() > m_widestWeek.size())
            m_widestWeek = week;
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
    m_listRows.clear();
    for (const QVariant& row : std::as_const(m_rows)) {
        QVariantMap item = row.toMap();
        item.insert(QStringLiteral("kind"), QStringLiteral("project"));
        m_listRows.append(item);
    }
    if (m_hasProjects && !m_untagged.isEmpty()) {
        m_listRows.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("untaggedLabel")}});
        for (qsizetype i = 0; i < m_untagged.size(); ++i) {
            QVariantMap item = m_untagged[i].toMap();
            item.insert(QStringLiteral("kind"), QStringLiteral("task"));
            item.insert(QStringLiteral("first"), i == 0);
            item.insert(QStringLiteral("last"), i == m_untagged.size() - 1);
            m_listRows.append(item);
        }
    }
    m_summary = ProjectStats::summaryText(store.tags().size(), m_shownRows);
    Q_EMIT changed();
}
