#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;
class SqliteLogSync;

// The one connection to the defaults file: its schema, its statements' steps, its
// groups (one transaction each, all or nothing) and the flushes of its log.
// Used from the thread that created it. A commit does not wait for the disk: its
// log is flushed right after it on a thread of its own (`SqliteLogSync`), and
// `flushToDisk` waits for that.
class SqliteDefaultsConnection final : public QObject
{
    Q_OBJECT
public:
    // What the connection's owner is asked to do as it is used.
    struct Hooks
    {
        // Prepares the statements of the tables' readers and writers (through
        // `prepare`), once the schema is there; false when one could not be.
        std::function<bool()> prepareStatements;
        // SQLite reported damage while `what` was done.
        std::function<void(int code, const char* what)> damageMet;
        // A group's transaction has ended, before anyone is told of its changes.
        std::function<void()> transactionEnded;
    };

    SqliteDefaultsConnection(const QString& filePath, Hooks hooks, QObject* parent = nullptr);
    ~SqliteDefaultsConnection() override;

    enum class OpenResult { Open, Damaged, Failed };
    // Opens the file and prepares every statement; on failure `error` says why, for
    // the user.
    OpenResult open(QString& error);
    // Finalizes every statement made by `prepare` first.
    void close();
    bool isOpen() const { return m_db != nullptr; }
    sqlite3* db() const { return m_db; }
    QString path() const { return m_path; }

    // The tables and indexes of a file of this version.
    static const QList<const char*>& tables();
    static const QList<const char*>& indexes();

    // A statement kept for the connection's life: `close` finalizes it and sets it to null.
    bool prepare(const char* sql, sqlite3_stmt** stmt);
    bool exec(const char* sql);
    // Steps a write; false (logged) when it failed, or when its group already had.
    bool step(sqlite3_stmt* stmt, const QString& key, const char* what);
    // False (logged) when there is no file to write to.
    bool writable(const QString& key, const char* what);
    // `changed` for the key now, or after the group's commit inside a group.
    void noteChanged(const QString& key);
    void logError(const char* what, const QString& key) const;

    void beginGroup();
    bool endGroup();
    int groupDepth() const { return m_groupDepth; }

    bool flushToDisk();
    quint64 lastCommitMark() const;
    bool isFlushed(quint64 commitMark) const;
    void holdFlushes(bool held);

    void releaseCache();
    qint64 cacheBytes() const;
    void compact();
    void truncateLog();

Q_SIGNALS:
    void changed(const QString& key);
    void groupEnded(bool committed);
    void flushEnded();

private:
    static int onCommit(void* self, sqlite3* db, const char* name, int pages);
    bool createSchema();
    bool hasColumn(const char* table, const char* column) const;
    bool commitGroup();

    QString m_path;
    Hooks m_hooks;
    sqlite3* m_db = nullptr;
    QList<sqlite3_stmt**> m_statements;
    std::unique_ptr<SqliteLogSync> m_logSync;
    quint64 m_flushedUpTo = 0; // the commit marks whose flush is over, as told on this thread
    int m_logPages = 0;        // the log's length after the last commit, in pages
    int m_groupDepth = 0;
    bool m_groupFailed = false;
    QList<QString> m_pendingChanges;
};
