#include "platform/SqliteUserDefaults.h"

#include "platform/SqliteIntegrityCheck.h"
#include "platform/SqliteLogSync.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcDefaults, "pendro.defaults")

namespace {

constexpr int busyTimeoutMs = 2000;
constexpr int checkpointPages = 128;

const char* kindName(UserDefaults::Kind kind)
{
    switch (kind) {
    case UserDefaults::Kind::Data: return "data";
    case UserDefaults::Kind::String: return "string";
    case UserDefaults::Kind::Bool: return "bool";
    case UserDefaults::Kind::Integer: return "integer";
    case UserDefaults::Kind::Double: return "double";
    }
    return "data";
}

std::optional<UserDefaults::Kind> kindFromName(QByteArrayView name)
{
    using K = UserDefaults::Kind;
    for (K k : {K::Data, K::String, K::Bool, K::Integer, K::Double})
        if (name == kindName(k))
            return k;
    return std::nullopt;
}

} // namespace

// The tables of a file of this version; a file of an earlier one gains what it
// lacks as it is opened.
const QList<const char*>& SqliteUserDefaults::tables()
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

const QList<const char*>& SqliteUserDefaults::indexes()
{
    static const QList<const char*> list{
        "CREATE INDEX IF NOT EXISTS records_in_order ON records (collection, seq)",
        "CREATE INDEX IF NOT EXISTS records_by_stamp ON records (collection, stamp)",
        "CREATE INDEX IF NOT EXISTS records_open ON records (collection) WHERE open = 1",
        "CREATE INDEX IF NOT EXISTS records_by_owner ON records (collection, owner) WHERE owner IS NOT NULL",
    };
    return list;
}

SqliteUserDefaults::SqliteUserDefaults(const QString& filePath, QObject* parent)
    : UserDefaults(parent), m_path(filePath)
{
    m_spreadTurns.setInterval(0);
    connect(&m_spreadTurns, &QTimer::timeout, this, &SqliteUserDefaults::writeSlice);
    // A salvaged copy left by a run that stopped before it took the damaged file's place.
    if (!finishSalvage()) {
        m_openError = QStringLiteral("Pendro cannot put the repaired copy of its data file %1 in place.")
                          .arg(QDir::toNativeSeparators(m_path));
        return;
    }
    // A new file is made whole under another name and then put in place, so an
    // empty file at this path is never one of ours: it is damage, not a new start.
    const bool fresh = !QFile::exists(m_path) && QFileInfo(m_path + QStringLiteral("-wal")).size() == 0;
    if (fresh && !createFresh()) {
        m_openError = QStringLiteral("Pendro cannot create its data file %1.").arg(QDir::toNativeSeparators(m_path));
        logError("create", m_path);
        return;
    }
    // A log without its file, or an empty file, is what is left of a damaged one.
    const bool remains = !fresh && (!QFile::exists(m_path) || looksEmpty());
    OpenResult result = remains ? OpenResult::Damaged : open();
    if (result == OpenResult::Damaged)
        result = salvage();
    if (result != OpenResult::Open) {
        close();
        if (m_openError.isEmpty())
            m_openError = QStringLiteral("Pendro cannot open its data file %1.").arg(QDir::toNativeSeparators(m_path));
        return;
    }
    m_ready = true;
    readSalvageReport();
}

// What is in the log (an earlier run was killed, or its last copy was cut short)
// goes into the file, and the log back to nothing. Only once the whole file has
// checked out: a damaged file is kept as it was found. Never waits: with a reader
// or writer of its own in the way, another time.
void SqliteUserDefaults::truncateLog()
{
    if (!m_db || m_groupDepth > 0)
        return;
    sqlite3_busy_timeout(m_db, 0);
    if (!exec("PRAGMA wal_checkpoint(TRUNCATE)"))
        qCWarning(lcDefaults) << "could not empty the log of" << m_path;
    sqlite3_busy_timeout(m_db, busyTimeoutMs);
}

SqliteUserDefaults::~SqliteUserDefaults()
{
    delete m_fullCheck; // stops it before this connection closes
    catchUp();
    while (m_groupDepth > 0)
        endGroup();
    close();
}

bool SqliteUserDefaults::createSchema()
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

SqliteUserDefaults::OpenResult SqliteUserDefaults::open(bool check)
{
    // SQLite gives its -wal and -shm files the mode of the database file, so
    // keeping that one 0600 keeps all three private.
    ::chmod(QFile::encodeName(m_path).constData(), 0600);
    if (sqlite3_open_v2(QFile::encodeName(m_path).constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr)
        != SQLITE_OK) {
        logError("open", m_path);
        m_openError = QStringLiteral("Pendro cannot open its data file %1: %2.")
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
                    && sqlite3_prepare_v3(m_db, "SELECT kind, value FROM defaults WHERE key = ?1", -1,
                                          SQLITE_PREPARE_PERSISTENT, &m_select, nullptr)
                           == SQLITE_OK
                    && sqlite3_prepare_v3(m_db,
                                          "INSERT INTO defaults (key, kind, value) VALUES (?1, ?2, ?3) "
                                          "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value",
                                          -1, SQLITE_PREPARE_PERSISTENT, &m_upsert, nullptr)
                           == SQLITE_OK
                    && sqlite3_prepare_v3(m_db, "DELETE FROM defaults WHERE key = ?1", -1, SQLITE_PREPARE_PERSISTENT,
                                          &m_delete, nullptr)
                           == SQLITE_OK
                    && prepareChunks() && prepareRows();
    if (!ok) {
        logError("prepare", m_path);
        const int code = sqlite3_errcode(m_db) & 0xff;
        if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT)
            return OpenResult::Damaged;
        m_openError = QStringLiteral("Pendro cannot open its data file %1: %2.")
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
    sqlite3_wal_hook(m_db, &SqliteUserDefaults::onCommit, this);
    return check ? checkIntegrity() : OpenResult::Open;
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
int SqliteUserDefaults::onCommit(void* self, sqlite3* db, const char* name, int pages)
{
    auto* defaults = static_cast<SqliteUserDefaults*>(self);
    const int added = pages - (pages >= defaults->m_logPages ? defaults->m_logPages : 0);
    defaults->m_logPages = pages;
    defaults->m_logSync->request(pages >= checkpointPages / 2);
    if (pages >= checkpointPages && added < checkpointPages / 2)
        sqlite3_wal_checkpoint(db, name);
    return SQLITE_OK;
}

bool SqliteUserDefaults::flushToDisk()
{
    catchUp(); // a spread group still written is part of what came before
    if (!m_logSync)
        return true;
    const quint64 asked = m_logSync->lastRequest();
    const bool ok = m_logSync->wait();
    m_flushedUpTo = std::max(m_flushedUpTo, asked);
    return ok;
}

// A commit's flush request is made inside the commit (`onCommit`), so the last
// request is the last commit's.
quint64 SqliteUserDefaults::lastCommitMark() const
{
    return m_logSync ? m_logSync->lastRequest() : 0;
}

// As this thread has been told: once it is true, `flushEnded` has been emitted.
bool SqliteUserDefaults::isFlushed(quint64 commitMark) const
{
    return commitMark <= m_flushedUpTo;
}

void SqliteUserDefaults::holdFlushes(bool held)
{
    if (m_logSync)
        m_logSync->hold(held);
}

void SqliteUserDefaults::close()
{
    // A copy of the log still running on the flushing thread has a connection of
    // its own: closing this one first would leave it the last.
    if (m_logSync)
        m_logSync->wait();
    for (sqlite3_stmt** stmt :
         {&m_select, &m_upsert, &m_delete, &m_chunkSelect, &m_chunkUpsert, &m_chunkTrim, &m_rowSelect,
          &m_recentRowSelect, &m_stampSelect, &m_rowUpsert, &m_rowDelete, &m_rowsDelete, &m_ownerSelect, &m_ownerExists,
          &m_ownedDelete, &m_ownedMove, &m_rowCount, &m_latestOwnedSelect}) {
        sqlite3_finalize(*stmt);
        *stmt = nullptr;
    }
    sqlite3_close(m_db);
    m_db = nullptr;
}

std::optional<UserDefaults::Value> SqliteUserDefaults::value(const QString& key) const
{
    catchUp();
    const QByteArray k = key.toUtf8();
    for (int attempt = 0; m_db && attempt < 2; ++attempt) {
        sqlite3_reset(m_select);
        sqlite3_bind_text(m_select, 1, k.constData(), int(k.size()), SQLITE_STATIC);
        std::optional<Value> result;
        int rc = sqlite3_step(m_select);
        if (rc == SQLITE_ROW) {
            const auto* kind = reinterpret_cast<const char*>(sqlite3_column_text(m_select, 0));
            const auto* blob = static_cast<const char*>(sqlite3_column_blob(m_select, 1));
            const int size = sqlite3_column_bytes(m_select, 1);
            const QByteArrayView kindName = kind ? QByteArrayView(kind) : QByteArrayView();
            if (kindName == QByteArrayView(chunkedKind)) {
                const QByteArray generation(blob, size);
                sqlite3_reset(m_select);
                int chunksRc = SQLITE_DONE;
                if (auto bytes = readChunks(key, generation, chunksRc))
                    result = Value{Kind::Data, *bytes};
                else
                    rc = chunksRc;
            } else if (auto parsed = kindFromName(kindName)) {
                result = Value{*parsed, QByteArray(blob, size)};
            } else {
                qCWarning(lcDefaults) << "unknown value kind under" << key;
            }
        } else if (rc != SQLITE_DONE) {
            logError("read", key);
        }
        sqlite3_reset(m_select);
        sqlite3_clear_bindings(m_select);
        if (rc == SQLITE_ROW || rc == SQLITE_DONE || !salvagedAfterReadError(rc))
            return result;
    }
    return std::nullopt;
}

bool SqliteUserDefaults::setValue(const QString& key, const Value& value)
{
    if (!writable(key, "write"))
        return false;
    if (value.kind == Kind::Data && value.bytes.size() >= chunkedFrom)
        return writeChunked(key, value.bytes);
    return made([this, key, value] {
        beginGroup(); // with the chunks of a large value it replaces, if any
        const QByteArray k = key.toUtf8();
        sqlite3_bind_text(m_upsert, 1, k.constData(), int(k.size()), SQLITE_STATIC);
        sqlite3_bind_text(m_upsert, 2, kindName(value.kind), -1, SQLITE_STATIC);
        sqlite3_bind_blob64(m_upsert, 3, value.bytes.constData(), sqlite3_uint64(value.bytes.size()), SQLITE_STATIC);
        bool ok = step(m_upsert, key, "write") && removeChunks(key, 0);
        if (ok)
            noteChanged(key);
        ok = endGroup() && ok;
        return ok;
    });
}

bool SqliteUserDefaults::remove(const QString& key)
{
    if (!writable(key, "remove"))
        return false;
    return made([this, key] {
        beginGroup();
        const QByteArray k = key.toUtf8();
        sqlite3_bind_text(m_delete, 1, k.constData(), int(k.size()), SQLITE_STATIC);
        bool ok = step(m_delete, key, "remove") && removeChunks(key, 0);
        if (ok)
            noteChanged(key);
        ok = endGroup() && ok;
        return ok;
    });
}

void SqliteUserDefaults::beginGroup()
{
    if (m_spread == Spread::Writing)
        catchUp();
    if (m_groupDepth++ == 0 && m_db) {
        m_groupFailed = !exec("BEGIN IMMEDIATE");
        m_pendingChanges.clear();
    }
}

bool SqliteUserDefaults::endGroup()
{
    if (m_spread == Spread::Open && m_groupDepth == 1 && !m_makingKept) {
        // The spread group's own code is done: its writes go on over the next turns.
        m_spread = Spread::Writing;
        m_spreadTurns.start();
        return m_db != nullptr;
    }
    if (m_groupDepth == 0 || --m_groupDepth > 0 || !m_db)
        return m_db != nullptr;
    return commitGroup();
}

bool SqliteUserDefaults::commitGroup()
{
    bool ok = !m_groupFailed && exec("COMMIT");
    if (!ok) {
        if (!sqlite3_get_autocommit(m_db))
            exec("ROLLBACK");
        logError("commit", QStringLiteral("(group)"));
    }
    const QList<QString> changed = std::exchange(m_pendingChanges, {});
    // Damage met inside the group: the file is salvaged before anyone tries again.
    if (std::exchange(m_salvageDue, false))
        salvageNow();
    if (ok)
        for (const QString& key : changed)
            Q_EMIT this->changed(key);
    Q_EMIT groupEnded(ok);
    return ok;
}

bool SqliteUserDefaults::writable(const QString& key, const char* what)
{
    if (!m_db)
        logError(what, key);
    return m_db != nullptr;
}

bool SqliteUserDefaults::exec(const char* sql)
{
    char* err = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &err);
    if (rc == SQLITE_OK)
        return true;
    qCWarning(lcDefaults) << "sqlite:" << sql << "failed:" << (err ? err : "?") << "in" << m_path;
    sqlite3_free(err);
    noteDamage(rc, sql);
    return false;
}

bool SqliteUserDefaults::step(sqlite3_stmt* stmt, const QString& key, const char* what)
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
    noteDamage(rc, what);
    return false;
}

void SqliteUserDefaults::noteChanged(const QString& key)
{
    if (m_groupDepth > 0) {
        if (!m_pendingChanges.contains(key))
            m_pendingChanges.append(key);
    } else {
        Q_EMIT changed(key);
    }
}

void SqliteUserDefaults::logError(const char* what, const QString& key) const
{
    qCWarning(lcDefaults).noquote() << "user defaults" << what << "failed for" << key << ":"
                                    << (m_db ? sqlite3_errmsg(m_db) : "no database") << "(" << m_path << ")";
}
