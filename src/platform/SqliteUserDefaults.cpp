#include "platform/SqliteUserDefaults.h"

#include "platform/SqliteIntegrityCheck.h"

#include <QFile>
#include <QLoggingCategory>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcDefaults, "pendro.defaults")

namespace {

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

// SQLite gives its -wal and -shm files the mode of the database file, so creating
// that file 0600 first keeps all three private.
void createPrivateFile(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    ::chmod(native.constData(), 0600);
}

} // namespace

SqliteUserDefaults::SqliteUserDefaults(const QString& filePath, QObject* parent)
    : UserDefaults(parent), m_path(filePath)
{
    OpenResult result = open();
    // A file that is not a readable database would fail every write while the app
    // looked fine: it is kept aside for recovery by hand and a fresh store begins.
    if (result == OpenResult::Damaged) {
        close();
        if (moveDamagedAside())
            result = open();
    }
    if (result != OpenResult::Open)
        close();
}

SqliteUserDefaults::~SqliteUserDefaults()
{
    delete m_fullCheck; // stops it before this connection closes
    while (m_groupDepth > 0)
        endGroup();
    close();
}

SqliteUserDefaults::OpenResult SqliteUserDefaults::open()
{
    createPrivateFile(m_path);
    if (sqlite3_open_v2(QFile::encodeName(m_path).constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        logError("open", m_path);
        return OpenResult::Failed;
    }
    sqlite3_busy_timeout(m_db, 2000);
    // The launch reads the file through a mapping: its pages come from the system's
    // cache as they are, not copied into ours (`releaseCache` ends it).
    const bool ok = exec("PRAGMA journal_mode=WAL")
        && exec("PRAGMA mmap_size=1073741824")
        && exec("PRAGMA synchronous=FULL")
        && exec("CREATE TABLE IF NOT EXISTS defaults (key TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, value BLOB NOT NULL)")
        && sqlite3_prepare_v3(m_db, "SELECT kind, value FROM defaults WHERE key = ?1", -1, SQLITE_PREPARE_PERSISTENT, &m_select, nullptr) == SQLITE_OK
        && sqlite3_prepare_v3(m_db, "INSERT INTO defaults (key, kind, value) VALUES (?1, ?2, ?3) "
                                    "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value",
                              -1, SQLITE_PREPARE_PERSISTENT, &m_upsert, nullptr) == SQLITE_OK
        && sqlite3_prepare_v3(m_db, "DELETE FROM defaults WHERE key = ?1", -1, SQLITE_PREPARE_PERSISTENT, &m_delete, nullptr) == SQLITE_OK
        && prepareChunks()
        && prepareRows();
    if (!ok) {
        logError("prepare", m_path);
        const int code = sqlite3_errcode(m_db) & 0xff;
        return code == SQLITE_NOTADB || code == SQLITE_CORRUPT ? OpenResult::Damaged : OpenResult::Failed;
    }
    return checkIntegrity();
}

void SqliteUserDefaults::close()
{
    for (sqlite3_stmt** stmt : {&m_select, &m_upsert, &m_delete, &m_chunkSelect, &m_chunkUpsert, &m_chunkTrim,
                                &m_rowSelect, &m_recentRowSelect, &m_stampSelect, &m_rowUpsert, &m_rowDelete, &m_rowsDelete,
                                &m_ownerSelect, &m_ownedDelete, &m_rowCount}) {
        sqlite3_finalize(*stmt);
        *stmt = nullptr;
    }
    sqlite3_close(m_db);
    m_db = nullptr;
}

std::optional<UserDefaults::Value> SqliteUserDefaults::value(const QString& key) const
{
    if (!m_db)
        return std::nullopt;
    const QByteArray k = key.toUtf8();
    sqlite3_reset(m_select);
    sqlite3_bind_text(m_select, 1, k.constData(), int(k.size()), SQLITE_STATIC);
    std::optional<Value> result;
    const int rc = sqlite3_step(m_select);
    if (rc == SQLITE_ROW) {
        const auto* kind = reinterpret_cast<const char*>(sqlite3_column_text(m_select, 0));
        const auto* blob = static_cast<const char*>(sqlite3_column_blob(m_select, 1));
        const int size = sqlite3_column_bytes(m_select, 1);
        const QByteArrayView kindName = kind ? QByteArrayView(kind) : QByteArrayView();
        if (kindName == QByteArrayView(chunkedKind)) {
            const QByteArray generation(blob, size);
            sqlite3_reset(m_select);
            if (auto bytes = readChunks(key, generation))
                result = Value{Kind::Data, *bytes};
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
    return result;
}

bool SqliteUserDefaults::setValue(const QString& key, const Value& value)
{
    if (!writable(key, "write"))
        return false;
    if (value.kind == Kind::Data && value.bytes.size() >= chunkedFrom)
        return writeChunked(key, value.bytes);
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
}

bool SqliteUserDefaults::remove(const QString& key)
{
    if (!writable(key, "remove"))
        return false;
    beginGroup();
    const QByteArray k = key.toUtf8();
    sqlite3_bind_text(m_delete, 1, k.constData(), int(k.size()), SQLITE_STATIC);
    bool ok = step(m_delete, key, "remove") && removeChunks(key, 0);
    if (ok)
        noteChanged(key);
    ok = endGroup() && ok;
    return ok;
}

void SqliteUserDefaults::beginGroup()
{
    if (m_groupDepth++ == 0 && m_db) {
        m_groupFailed = !exec("BEGIN IMMEDIATE");
        m_pendingChanges.clear();
    }
}

bool SqliteUserDefaults::endGroup()
{
    if (m_groupDepth == 0 || --m_groupDepth > 0 || !m_db)
        return m_db != nullptr;
    bool ok = !m_groupFailed && exec("COMMIT");
    if (!ok) {
        if (!sqlite3_get_autocommit(m_db))
            exec("ROLLBACK");
        logError("commit", QStringLiteral("(group)"));
    }
    const QList<QString> changed = std::exchange(m_pendingChanges, {});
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
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &err) == SQLITE_OK)
        return true;
    qCWarning(lcDefaults) << "sqlite:" << sql << "failed:" << (err ? err : "?") << "in" << m_path;
    sqlite3_free(err);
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
