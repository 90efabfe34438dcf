#include "platform/SqliteIntegrityCheck.h"

#include <QFile>
#include <QThread>

#include <sqlite3.h>

bool isDamageCode(int code)
{
    // Extended codes keep the primary code in their low byte: SQLITE_CORRUPT_INDEX is 779, and 779
    // & 0xff is 11, SQLITE_CORRUPT.
    return (code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB;
}

IntegrityReport runIntegrityCheck(sqlite3* db, const char* pragma)
{
    IntegrityReport report;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, pragma, -1, &stmt, nullptr) == SQLITE_OK) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            const QString text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
            report.result = text == QLatin1String("ok") ? IntegrityReport::Healthy : IntegrityReport::Damaged;
            if (report.result == IntegrityReport::Damaged)
                report.problem = text;
        } else if (isDamageCode(rc)) {
            report.result = IntegrityReport::Damaged;
        }
    } else if (isDamageCode(sqlite3_errcode(db))) {
        report.result = IntegrityReport::Damaged;
    }
    if (report.result != IntegrityReport::Healthy && report.problem.isEmpty())
        report.problem = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(stmt);
    return report;
}

SqliteFullCheck::SqliteFullCheck(const QString& filePath, QObject* parent) : QObject(parent), m_path(filePath) {}

SqliteFullCheck::~SqliteFullCheck()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
        if (m_db)
            sqlite3_interrupt(m_db);
    }
    if (m_thread)
        m_thread->wait();
}

void SqliteFullCheck::start()
{
    if (m_thread)
        return;
    m_thread = QThread::create([this] { run(); });
    m_thread->setParent(this);
    connect(m_thread, &QThread::finished, this, [this] { Q_EMIT finished(m_report); });
    m_thread->start(QThread::LowPriority);
}

void SqliteFullCheck::run()
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(m_path).constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr)
        == SQLITE_OK) {
        bool go;
        {
            // If the destructor took the lock first, m_db was still null and nothing was
            // interrupted, so the flag is what skips the check here.
            const std::lock_guard lock(m_mutex);
            go = !m_stopped;
            if (go)
                m_db = db;
        }
        if (go) {
            sqlite3_busy_timeout(db, 2000);
            m_report = runIntegrityCheck(db, "PRAGMA quick_check(1)");
            // Cleared under the lock before the close below, so the destructor cannot interrupt a
            // closed connection.
            const std::lock_guard lock(m_mutex);
            m_db = nullptr;
        }
    } else {
        m_report.problem = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
    }
    // A failed open can still leave a handle to release; closing null does nothing.
    sqlite3_close(db);
}
