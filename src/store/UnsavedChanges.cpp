/*
 * Tracks whether saves reach the disk and keeps one retry timer going while they do not. settled
 * receives the outcome: a failure sets the message and schedules the retry, a success clears the
 * message and the tasks noted by startedUnsaved.
 */
#include "store/UnsavedChanges.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcStore)

UnsavedChanges::UnsavedChanges(Clock& clock, std::function<void()> retry) : m_clock(clock), m_retry(std::move(retry)) {}

UnsavedChanges::~UnsavedChanges()
{
    if (m_retryTimer)
        m_clock.cancel(m_retryTimer);
}

void UnsavedChanges::startedUnsaved(const QString& taskId)
{
    // Needs settled(false) first: with no failure on record the task is not noted.
    if (m_saveError.isEmpty())
        return;
    m_notYetSaved.insert(taskId);
    Q_EMIT notYetSavedChanged();
}

void UnsavedChanges::settled(bool ok)
{
    if (!ok) {
        qCWarning(lcStore) << "a save did not reach the disk; the changes are kept in memory and retried";
        if (m_saveError != saveFailedMessage) {
            m_saveError = saveFailedMessage;
            Q_EMIT saveErrorChanged();
        }
        if (!m_retryTimer)
            m_retryTimer = m_clock.schedule(std::chrono::seconds(5), this, [this] {
                // Zeroed before the retry, so a failure reported from inside it can schedule the
                // next.
                m_retryTimer = 0;
                m_retry();
            });
        return;
    }
    if (!m_saveError.isEmpty()) {
        m_saveError.clear();
        Q_EMIT saveErrorChanged();
    }
    if (!m_notYetSaved.isEmpty()) {
        m_notYetSaved.clear();
        Q_EMIT notYetSavedChanged();
    }
}
