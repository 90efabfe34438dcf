#include "store/AppStore.h"

#include "backend/SSEStream.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "store/DateUtils.h"
#include "store/StoredCollection.h"
#include "ui/design/TimeTick.h"

#include <QPointer>

AppStore::AppStore(const Dependencies& deps, QObject* parent)
    : QObject(parent), m_deps(deps)
{
    Q_ASSERT(deps.defaults && deps.clock && deps.timeTick);
    m_currentDate = todayKey();
    load();
    startLiveTimer();
    if (m_deps.outbox) {
        // The outbox may outlive the store: a drop after the store is gone does nothing.
        m_deps.outbox->setOnOpDropped([store = QPointer<AppStore>(this)](const SyncOutbox::Op& op) {
            if (store)
                store->handleDroppedOp(op);
        });
    }
    scheduleMidnightTimer();
    connectSSE();
    observeSystemEvents();
}

AppStore::~AppStore()
{
    m_liveTimer.stop();
    if (m_midnightTimer)
        m_deps.clock->cancel(m_midnightTimer);
    cancelPulls();
    stopStream();
}

QString AppStore::todayKey() const
{
    return dayKeyOf(m_deps.clock->now().toMSecsSinceEpoch(), m_deps.clock->timeZone());
}

template <typename Record> QList<Record> AppStore::loadCollection(const QString& key)
{
    auto decoded = decodeCollection<Record>(*m_deps.defaults, key,
                                           [](const JsonArrayReader::Object& o) { return fromJson<Record>(o); });
    if (decoded.unreadable)
        m_unreadableKeys.insert(key);
    else
        m_unreadableKeys.remove(key);
    return std::move(decoded.records);
}

void AppStore::load()
{
    setTasks(loadCollection<TaskModel>(tasksKey));
    setTimeEntries(loadCollection<TimeEntry>(entriesKey));
    setSwitchLogs(loadCollection<SwitchLog>(logsKey));
    setTags(loadCollection<TagModel>(tagsKey));
    recomputeDerived();
}

template <typename Record> bool AppStore::save(const QString& key, const QList<Record>& records)
{
    const void* list = &records;
    if (list == &m_tasks || list == &m_timeEntries || list == &m_switchLogs || list == &m_tags) {
        // The store's own collection, changed who knows where: encoded afresh.
        encoded<Record>().changedFrom(0);
        return saveOwn(key, records);
    }
    return writeCollection(key, toJsonArray(records));
}

template <typename Record> bool AppStore::saveOwn(const QString& key, const QList<Record>& records)
{
    return writeCollection(key, encoded<Record>().encode(records));
}

bool AppStore::writeCollection(const QString& key, const QByteArray& json)
{
    if (m_unreadableKeys.contains(key)) {
        if (!keepUnreadable(*m_deps.defaults, key)) {
            qCWarning(lcStoredCollection) << "not saving" << key << ": its unreadable value could not be kept aside";
            return false;
        }
        m_unreadableKeys.remove(key);
    }
    return m_deps.defaults->setData(key, json);
}

template bool AppStore::save(const QString&, const QList<TaskModel>&);
template bool AppStore::save(const QString&, const QList<TimeEntry>&);
template bool AppStore::save(const QString&, const QList<SwitchLog>&);
template bool AppStore::save(const QString&, const QList<TagModel>&);

void AppStore::markChanged(Collection c, qsizetype from)
{
    m_changed |= c;
    switch (c) {
    case TasksCollection: encoded<TaskModel>().changedFrom(from); break;
    case EntriesCollection: encoded<TimeEntry>().changedFrom(from); break;
    case LogsCollection: encoded<SwitchLog>().changedFrom(from); break;
    case TagsCollection: encoded<TagModel>().changedFrom(from); break;
    }
}

void AppStore::saveChanged()
{
    const quint8 changed = std::exchange(m_changed, 0);
    if (changed & TasksCollection) {
        Q_EMIT tasksChanged();
        saveOwn(tasksKey, m_tasks);
    }
    if (changed & EntriesCollection) {
        Q_EMIT timeEntriesChanged();
        saveOwn(entriesKey, m_timeEntries);
    }
    if (changed & LogsCollection) {
        Q_EMIT switchLogsChanged();
        saveOwn(logsKey, m_switchLogs);
    }
    if (changed & TagsCollection) {
        Q_EMIT tagsChanged();
        saveOwn(tagsKey, m_tags);
    }
}

void AppStore::startLiveTimer()
{
    m_liveTimer.setInterval(1000);
    connect(&m_liveTimer, &QTimer::timeout, this, &AppStore::liveTick);
    m_liveTimer.start();
}

void AppStore::liveTick()
{
    if (m_activeTask)
        m_deps.timeTick->setNow(m_deps.clock->now());
}

bool AppStore::isViewingToday() const
{
    return m_currentDate == todayKey();
}

void AppStore::setProjectFilter(const ProjectFilter& filter)
{
    m_projectFilter = filter;
    Q_EMIT projectFilterChanged();
}
