#pragma once

#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Puts what a WAL database has committed on the disk from a thread of its own. The
// connection commits without waiting for the disk (synchronous=NORMAL: the commit
// is whole and ordered, only not yet flushed) and asks for a flush right after, so
// the thread that commits never waits for the disk and a commit is on it moments
// later. Flushes asked for while one runs are served by one more. A long log is
// copied into the database file here too, after its flush, through a connection
// of this thread's own (a passive checkpoint: it never blocks the writer), so no
// commit waits for that copy and its syncs either. Requests are numbered, and each
// flush says up to which it served, so the owner can follow without waiting.
class SqliteLogSync
{
public:
    // `onFlushed` runs on the flushing thread after each flush (done or failed),
    // given the number of the last request it served.
    explicit SqliteLogSync(QString databasePath, std::function<void(quint64 served)> onFlushed = {});
    ~SqliteLogSync(); // finishes the flush asked for, if any
    SqliteLogSync(const SqliteLogSync&) = delete;
    SqliteLogSync& operator=(const SqliteLogSync&) = delete;

    // After a commit: its log is flushed soon, and with `copyIntoFile` then copied
    // into the database file.
    void request(bool copyIntoFile = false);
    // The number of the last request.
    quint64 lastRequest() const;
    // Until everything asked for before the call is done; false when the last
    // flush failed.
    bool wait();
    // For tests: while held, no flush starts (commits go on; `wait` waits).
    void hold(bool held);

private:
    void run();
    bool flush() const;
    void copyLogIntoFile() const;

    const QString m_databasePath;
    const QString m_logPath;
    const std::function<void(quint64)> m_onFlushed;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_flushed;
    quint64 m_asked = 0;
    quint64 m_done = 0;
    bool m_copyAsked = false;
    bool m_failed = false;
    bool m_stopping = false;
    bool m_held = false;
    std::thread m_thread;
};
