#include "platform/SqliteDefaultsConnection.h"

#include "platform/SqliteLogSync.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <algorithm>

#include <sqlite3.h>
#include <sys/stat.h>

Q_DECLARE_LOGGING_CATEGORY(lcDefaults)

namespace {

constexpr int busyTimeoutMs = 2000;
constexpr int checkpointPages = 128;

} // namespace

// The tables of a file of this version; a file of an earlier one gains what it
// lacks as it is opened.
const QList<const char*>& SqliteDefaultsConnection::tables()
{
    static const QList<const char*> list{
        "CREATE TABLE IF NOT EXISTS defaults (key TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, value BLOB NOT NULL)",
        "CREATE TABLE IF NOT EXISTS chunks (key TEXT NOT NULL, seq INTEGER NOT NULL, bytes BLOB NOT NULL, "
        "PRIMARY KEY (key, seq))",
        // `stamp` and `open` let a reader take the recent records first, `owner` find
        // rows by the record they belong to (a file of an earlier version gains them
        // empty: its rows read as recent and owned by none until rewritten).
        "CREATE TABLE IF NOT EXISTS records (seq INTEGER PRIMARY KEY, collection TEXT NOT NULL, "
        "id TEXT NOT NULL, value BLOB NOT NULL, stamp INTEGER, open INTEGER NOT NULL DEFAULT 0, "
        "owner TEXT, UNIQUE (collection, id))",
    };
    return list;
}

const QList<const char*>& SqliteDefaultsConnection::indexes()
{
    static const QList<const char*> list{
        "CREATE INDEX IF NOT EXISTS records_in_order ON records (collection, seq)",
        "CREATE INDEX IF NOT EXISTS records_by_stamp ON records (collection, stamp)",
        "CREATE INDEX IF NOT EXISTS records_open ON records (collection) WHERE open = 1",
        "CREATE INDEX IF NOT EXISTS records_by_owner ON records (collection, owner) WHERE owner IS NOT NULL",
    };
    return list;
}

SqliteDefaultsConnection::SqliteDefaultsConnection(const QString& filePath, Hooks hooks, QObject* parent)
    : QObject(parent), m_path(filePath), m_hooks(std::move(hooks))
{
}

SqliteDefaultsConnection::~SqliteDefaultsConnection() = default;

// What is in the log (an earlier run was killed, or its last copy was cut short)
// goes into the file, and the log back to nothing. Only once the whole file has
// checked out: a damaged file is kept as it was found. Never waits: with a reader
// or writer of its own in the way, another time.
void SqliteDefaultsConnection::truncateLog()
{
    if (!m_db || m_groupDepth > 0)
        return;
    sqlite3_busy_timeout(m_db, 0);
    if (!exec("PRAGMA wal_checkpoint(TRUNCATE)"))
        qCWarning(lcDefaults) << "could not empty the log of" << m_path;
    sqlite3_busy_timeout(m_db, busyTimeoutMs);
}

bool SqliteDefaultsConnection::createSchema()
{
    bool ok = true;
    for (const char* statement : tables())
        ok = ok && exec(statement);
    if (ok && !hasColumn("records", "stamp"))
        ok = exec("ALTER TABLE records ADD COLUMN stamp INTEGER")
             && exec("ALTER TABLE records ADD COLUMN open INTEGER NOT NULL DEFAULT 0");
    if (ok && !hasColumn("records", "owner"))
        ok = exec("ALTER TABLE records ADD COLUMN owner TEXT");
    for (const char* statement : indexes())
        ok = ok && exec(statement);
    return ok;
}

SqliteDefaultsConnection::OpenResult SqliteDefaultsConnection::open(QString& error)
{
    // SQLite gives its -wal and -shm files the mode of the database file, so
    // keeping that one 0600 keeps all three private.
    ::chmod(QFile::encodeName(m_path).constData(), 0600);
    if (sqlite3_open_v2(QFile::encodeName(m_path).constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr)
        != SQLITE_OK) {
        logError("open", m_path);
        error = QStringLiteral("Pendro cannot open its data file %1: %2.")
                    .arg(QDir::toNativeSeparators(m_path), QString::fromUtf8(sqlite3_errmsg(m_db)));
        return OpenResult::Failed;
    }
    sqlite3_busy_timeout(m_db, busyTimeoutMs);
    // The launch reads the file through a mapping: its pages come from the system's
    // cache as they are, not copied into ours (`releaseCache` ends it).
    // The log is copied into the file every 128 pages (`onCommit`) and cut back to
    // 512 KiB when it starts over, so it stays in proportion to the file, however the
    // app ends. A commit writes the log without waiting for the disk; `onCommit` has
    // it flushed off this thread.
    const bool ok = exec("PRAGMA journal_mode=WAL") && exec("PRAGMA mmap_size=1073741824")
                    && exec("PRAGMA synchronous=NORMAL") && exec("PRAGMA journal_size_limit=524288") && createSchema()
                    && m_hooks.prepareStatements();
    if (!ok) {
        logError("prepare", m_path);
        const int code = sqlite3_errcode(m_db) & 0xff;
        if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT)
            return OpenResult::Damaged;
        error = QStringLiteral("Pendro cannot open its data file %1: %2.")
                    .arg(QDir::toNativeSeparators(m_path), QString::fromUtf8(sqlite3_errmsg(m_db)));
        return OpenResult::Failed;
    }
    if (!m_logSync)
        m_logSync = std::make_unique<SqliteLogSync>(m_path, [this](quint64 served) {
            QMetaObject::invokeMethod(
                this,
                [this, served] {
                    m_flushedUpTo = std::max(m_flushedUpTo, served);
                    Q_EMIT flushEnded();
                },
                Qt::QueuedConnection);
        });
    sqlite3_wal_hook(m_db, &SqliteDefaultsConnection::onCommit, this);
    return OpenResult::Open;
}

// After every commit, once readers can see it: its log goes to the disk on the
// flushing thread, and from half the length at which SQLite's own automatic
// checkpoint (which this hook replaces) would copy it into the file, it is copied
// there too. The log starts over only once a copy has caught up with it before the
// next write, which a copy beside a stream of commits never does: a log that
// reaches the full length anyway is copied here, where no commit comes in between.
// One commit that alone made the log that long (a large import) leaves its copy,
// and the syncs that go with it, to the flushing thread; a commit that comes
// before that copy is done copies what is left here.
int SqliteDefaultsConnection::onCommit(void* self, sqlite3* db, const char* name, int pages)
{
    auto* connection = static_cast<SqliteDefaultsConnection*>(self);
    const int added = pages - (pages >= connection->m_logPages ? connection->m_logPages : 0);
    connection->m_logPages = pages;
    connection->m_logSync->request(pages >= checkpointPages / 2);
    if (pages >= checkpointPages && added < checkpointPages / 2)
        sqlite3_wal_checkpoint(db, name);
    return SQLITE_OK;
}

bool SqliteDefaultsConnection::flushToDisk()
{
    if (!m_logSync)
        return true;
    const quint64 asked = m_logSync->lastRequest();
    const bool ok = m_logSync->wait();
    m_flushedUpTo = std::max(m_flushedUpTo, asked);
    return ok;
}

// A commit's flush request is made inside the commit (`onCommit`), so the last
// request is the last commit's.
quint64 SqliteDefaultsConnection::lastCommitMark() const
{
    return m_logSync ? m_logSync->lastRequest() : 0;
}

// As this thread has been told: once it is true, `flushEnded` has been emitted.
bool SqliteDefaultsConnection::isFlushed(quint64 commitMark) const
{
    return commitMark <= m_flushedUpTo;
}

void SqliteDefaultsConnection::holdFlushes(bool held)
{
    if (m_logSync)
        m_logSync->hold(held);
}

void SqliteDefaultsConnection::close()
{
    // A copy of the log still running on the flushing thread has a connection of
    // its own: closing this one first would leave it the last.
    if (m_logSync)
        m_logSync->wait();
    for (sqlite3_stmt** stmt : std::as_const(m_statements)) {
        sqlite3_finalize(*stmt);
        *stmt = nullptr;
    }
    sqlite3_close(m_db);
    m_db = nullptr;
}

bool SqliteDefaultsConnection::prepare(const char* sql, sqlite3_stmt** stmt)
{
    if (!m_statements.contains(stmt))
        m_statements.append(stmt);
    return sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr) == SQLITE_OK;
}

bool SqliteDefaultsConnection::hasColumn(const char* table, const char* column) const
{
    sqlite3_stmt* stmt = nullptr;
    bool found = false;
    const QByteArray sql = QByteArray("SELECT 1 FROM pragma_table_info('") + table + "') WHERE name = ?1";
    if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &stmt, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(stmt, 1, column, -1, SQLITE_STATIC);
        found = sqlite3_step(stmt) == SQLITE_ROW;
    }
    sqlite3_finalize(stmt);
    return found;
}

void SqliteDefaultsConnection::beginGroup()
{
    if (m_groupDepth++ == 0 && m_db) {
        m_groupFailed = !exec("BEGIN IMMEDIATE");
        m_pendingChanges.clear();
    }
}

bool SqliteDefaultsConnection::endGroup()
{
    if (m_groupDepth == 0 || --m_groupDepth > 0 || !m_db)
        return m_db != nullptr;
    return commitGroup();
}

bool SqliteDefaultsConnection::commitGroup()
{
    bool ok = !m_groupFailed && exec("COMMIT");
    if (!ok) {
        if (!sqlite3_get_autocommit(m_db))
            exec("ROLLBACK");
        logError("commit", QStringLiteral("(group)"));
    }
    const QList<QString> changed = std::exchange(m_pendingChanges, {});
    m_hooks.transactionEnded();
    if (ok)
        for (const QString& key : changed)
            Q_EMIT this->changed(key);
    Q_EMIT groupEnded(ok);
    return ok;
}

bool SqliteDefaultsConnection::writable(const QString& key, const char* what)
{
    if (!m_db)
        logError(what, key);
    return m_db != nullptr;
}

bool SqliteDefaultsConnection::exec(const char* sql)
{
    char* err = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &err);
    if (rc == SQLITE_OK)
        return true;
    qCWarning(lcDefaults) << "sqlite:" << sql << "failed:" << (err ? err : "?") << "in" << m_path;
    sqlite3_free(err);
    m_hooks.damageMet(rc, sql);
    return false;
}

bool SqliteDefaultsConnection::step(sqlite3_stmt* stmt, const QString& key, const char* what)
{
    // A group is all or nothing: once its transaction could not begin (the file
    // locked past the busy time-out) or one of its writes failed, nothing more is
    // written, since a write outside the transaction would land on its own.
    if (m_groupDepth > 0 && m_groupFailed) {
        sqlite3_clear_bindings(stmt);
        qCWarning(lcDefaults) << "user defaults" << what << "of" << key << "not done: its group already failed";
        return false;
    }
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (rc == SQLITE_DONE)
        return true;
    logError(what, key);
    if (m_groupDepth > 0)
        m_groupFailed = true;
    m_hooks.damageMet(rc, what);
    return false;
}

void SqliteDefaultsConnection::noteChanged(const QString& key)
{
    if (m_groupDepth > 0) {
        if (!m_pendingChanges.contains(key))
            m_pendingChanges.append(key);
    } else {
        Q_EMIT changed(key);
    }
}

void SqliteDefaultsConnection::logError(const char* what, const QString& key) const
{
    qCWarning(lcDefaults).noquote() << "user defaults" << what << "failed for" << key << ":"
                                    << (m_db ? sqlite3_errmsg(m_db) : "no database") << "(" << m_path << ")";
}

void SqliteDefaultsConnection::releaseCache()
{
    if (!m_db)
        return;
    exec("PRAGMA mmap_size=0"); // what is mapped counts as ours while it stays mapped
    sqlite3_db_release_memory(m_db);
}

qint64 SqliteDefaultsConnection::cacheBytes() const
{
    int used = 0;
    int highwater = 0;
    if (m_db)
        sqlite3_db_status(m_db, SQLITE_DBSTATUS_CACHE_USED, &used, &highwater, 0);
    return used;
}

void SqliteDefaultsConnection::compact()
{
    if (!m_db || m_groupDepth > 0)
        return;
    // Best effort: a file that stays larger than it needs is no fault.
    if (!exec("VACUUM"))
        qCWarning(lcDefaults) << "could not compact" << m_path;
}
