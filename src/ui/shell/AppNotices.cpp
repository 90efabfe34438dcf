/*
 * The front of the queue is the notice in sight, and stays so until acknowledged.
 */
#include "AppNotices.h"

QString AppNotices::title() const
{
    return m_queue.isEmpty() ? QString() : m_queue.first().title;
}

QString AppNotices::message() const
{
    return m_queue.isEmpty() ? QString() : m_queue.first().message;
}

void AppNotices::post(const QString& title, const QString& message)
{
    m_queue.append({title, message});
    // Later notices wait behind the first, so what is shown has not changed.
    if (m_queue.size() == 1)
        Q_EMIT changed();
}

void AppNotices::acknowledge()
{
    if (m_queue.isEmpty())
        return;
    m_queue.removeFirst();
    Q_EMIT changed();
}
