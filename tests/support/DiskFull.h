#pragma once

#include <QFile>
#include <QString>

#include <sqlite3.h>

// A full disk for the store's records, made through a connection of its own: while
// it lives, every write of a record row fails the way a write to a full disk does,
// and the writer's group rolls back. `free` makes room again.
class DiskFull
{
public:
    explicit DiskFull(const QString& path)
    {
        sqlite3_open(QFile::encodeName(path).constData(), &m_db);
        sqlite3_busy_timeout(m_db, 2000);
        exec("CREATE TRIGGER disk_full_insert BEFORE INSERT ON records BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
        exec("CREATE TRIGGER disk_full_update BEFORE UPDATE ON records BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    }
    ~DiskFull()
    {
        free();
        sqlite3_close(m_db);
    }
    DiskFull(const DiskFull&) = delete;
    DiskFull& operator=(const DiskFull&) = delete;

    void free()
    {
        exec("DROP TRIGGER IF EXISTS disk_full_insert");
        exec("DROP TRIGGER IF EXISTS disk_full_update");
    }

private:
    void exec(const char* sql) { sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }
    sqlite3* m_db = nullptr;
};
