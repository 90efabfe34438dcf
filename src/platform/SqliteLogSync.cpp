#include "platform/SqliteLogSync.h"

#include <QFile>
#include <QLoggingCategory>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

Q_DECLARE_LOGGING_CATEGORY(lcDefaults)

SqliteLogSync::SqliteLogSync(QString databasePath)
    : m_logPath(databasePath + QStringLiteral("-wal")), m_thread([this] { run(); })
{
}

SqliteLogSync::~SqliteLogSync()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void SqliteLogSync::request()
{
    {
        const std::lock_guard lock(m_mutex);
        ++m_asked;
    }
    m_wake.notify_one();
}

bool SqliteLogSync::wait()
{
    std::unique_lock lock(m_mutex);
    const quint64 target = m_asked;
    m_flushed.wait(lock, [&] { return m_done >= target; });
    return !m_failed;
}

void SqliteLogSync::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_asked > m_done || m_stopping; });
        if (m_asked == m_done)
            return; // stopping, nothing owed
        const quint64 serving = m_asked;
        lock.unlock();
        const bool ok = flush();
        lock.lock();
        // A flush covers every write before it: the last one tells for them all.
        m_done = serving;
        m_failed = !ok;
        m_flushed.notify_all();
    }
}

// By name each time: a salvage puts another file in the database's place, and a
// log that is gone has nothing left to flush (its last connection copied it in).
bool SqliteLogSync::flush() const
{
    const int fd = ::open(QFile::encodeName(m_logPath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return true;
        qCWarning(lcDefaults) << "cannot open the log" << m_logPath << "to flush it:" << std::strerror(errno);
        return false;
    }
    const bool ok = ::fdatasync(fd) == 0;
    if (!ok)
        qCWarning(lcDefaults) << "cannot flush the log" << m_logPath << ":" << std::strerror(errno);
    ::close(fd);
    return ok;
}
