#include "platform/SqliteLogSync.h"

#include <QFile>
#include <QLoggingCategory>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

Q_DECLARE_LOGGING_CATEGORY(lcDefaults)

SqliteLogSync::SqliteLogSync(QString databasePath, std::function<void(quint64)> onFlushed)
    : m_databasePath(databasePath), m_logPath(databasePath + QStringLiteral("-wal")), m_onFlushed(std::move(onFlushed)),
      m_thread([this] { run(); })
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

void SqliteLogSync::request(bool copyIntoFile)
{
    {
        const std::lock_guard lock(m_mutex);
        ++m_asked;
        m_copyAsked = m_copyAsked || copyIntoFile;
    }
    m_wake.notify_one();
}

quint64 SqliteLogSync::lastRequest() const
{
    const std::lock_guard lock(m_mutex);
    return m_asked;
}

void SqliteLogSync::hold(bool held)
{
    {
        const std::lock_guard lock(m_mutex);
        m_held = held;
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
        m_wake.wait(lock, [&] { return (m_asked > m_done && !m_held) || m_stopping; });
        if (m_asked == m_done)
            return; // stopping, nothing owed
        const quint64 serving = m_asked;
        const bool copy = std::exchange(m_copyAsked, false);
        lock.unlock();
        const bool ok = flush();
        if (copy)
            copyLogIntoFile();
        lock.lock();
        // A flush covers every write before it: the last one tells for them all.
        m_done = serving;
        m_failed = !ok;
        m_flushed.notify_all();
        if (m_onFlushed) {
            lock.unlock();
            m_onFlushed(serving);
            lock.lock();
        }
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

// What a checkpoint on the committing connection did, from here: SQLite lets a
// second connection copy the log while the first goes on writing. Opened by name
// each time, as the flush is, and closed without copying or removing anything
// more (after a salvage, the log beside the file is no longer this file's). A
// checkpoint that could not be done is done by the next one.
void SqliteLogSync::copyLogIntoFile() const
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(m_databasePath).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr)
        == SQLITE_OK) {
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        // A connection that has read nothing has not opened the log, and its
        // checkpoint would copy nothing.
        int rc = sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        if (rc != SQLITE_OK && rc != SQLITE_BUSY)
            qCWarning(lcDefaults) << "cannot copy the log into" << m_databasePath << ":" << sqlite3_errmsg(db);
    }
    sqlite3_close(db);
}
