#pragma once

#include <QObject>
#include <QString>

#include <mutex>

struct sqlite3;
class QThread;

// What one of SQLite's integrity checks said. Only damage that SQLite reports as
// such counts: a check that could not run (busy, interrupted, unreadable for
// another reason) is Unknown, never a reason to set the file aside.
struct IntegrityReport
{
    enum Result { Healthy, Damaged, Unknown };
    Result result = Unknown;
    QString problem; // SQLite's first complaint, for the log
};

// Whether an SQLite result code says the file is damaged (not merely busy or unreadable).
bool isDamageCode(int code);

// Runs one "PRAGMA quick_check…" statement on the connection.
IntegrityReport runIntegrityCheck(sqlite3* db, const char* pragma);

// Checks every page of a database file on a thread of its own, with a read-only
// connection of its own (WAL lets it read while the owner writes). `finished`
// comes on the thread that owns this object. Destroying it interrupts the check.
class SqliteFullCheck final : public QObject
{
    Q_OBJECT
public:
    explicit SqliteFullCheck(const QString& filePath, QObject* parent = nullptr);
    ~SqliteFullCheck() override;

    void start();

Q_SIGNALS:
    void finished(const IntegrityReport& report);

private:
    void run();

    QString m_path;
    QThread* m_thread = nullptr;
    std::mutex m_mutex; // guards m_db and m_stopped against the destructor's interrupt
    sqlite3* m_db = nullptr;
    bool m_stopped = false;
    IntegrityReport m_report; // written by the thread before it finishes
};
