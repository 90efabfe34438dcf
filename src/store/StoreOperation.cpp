/*
 * Gives store operations direct access to the records' lists and turns a closed entry into a
 * queued PATCH, doing without the outbox or suppression window when either is absent.
 */
#include "store/StoreOperation.h"

#include "platform/Clock.h"
#include "platform/JsonFields.h"
#include "store/DateUtils.h"
#include "store/SuppressionWindow.h"

#include <QJsonObject>
#include <QUrl>

// The lists are bound by reference, so edits change the records themselves, which must outlive
// this object.
StoreOperation::StoreOperation(StoreRecords& records, const StoreDependencies& deps)
    : m_records(records), m_deps(deps), m_tasks(records.list<TaskModel>()), m_timeEntries(records.list<TimeEntry>()),
      m_switchLogs(records.list<SwitchLog>()), m_tags(records.list<TagModel>())
{
}

void StoreOperation::suppressStream() const
{
    if (m_deps.suppression)
        m_deps.suppression->suppressFor(std::chrono::seconds(8));
}

std::optional<SyncOutbox::Batch> StoreOperation::outboxBatch() const
{
    if (!m_deps.outbox)
        return std::nullopt;
    // Built in place, so the batch needs no copy or move.
    return std::optional<SyncOutbox::Batch>(std::in_place, *m_deps.outbox);
}

QString StoreOperation::timestampNow() const
{
    return isoTimestamp(m_deps.clock->now());
}

void StoreOperation::enqueueEntryClose(const TimeEntry& entry) const
{
    if (!m_deps.outbox)
        return;
    const QJsonObject body = JsonFields::body(entry, JsonFields::only({&entry.endedAt, &entry.durationMs}));
    // Encoding keeps the id one path segment: "a/b" becomes "a%2Fb", pure ASCII, so Latin-1 loses
    // nothing.
    const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(entry.id));
    m_deps.outbox->enqueue(QStringLiteral("PATCH"), QStringLiteral("/time-entries/") + segment, body, entry.id);
}
