#pragma once

#include <QFile>
#include <QString>

#include <sqlite3.h>

// A full disk for the defaults file, made through a connection of its own: while it
// lives, every write of a record row or a value fails the way a write to a full disk
// does, and the writer's group rolls back. `free` makes room again.
class DiskFull
{
public:
    explicit DiskFull(const QString& path)
    {
        sqlite3_open(QFile::encodeName(path).constData(), &m_db);
        sqlite3_busy_timeout(m_db, 2000);
        for (const char* table : tables)
            for (const char* write : {"INSERT", "UPDATE"})
                exec(QStringLiteral("CREATE TRIGGER disk_full_%1_%2 BEFORE %2 ON %1 BEGIN SELECT RAISE(ABORT, "
                                    "'database or disk is full'); END")
                         .arg(QLatin1String(table), QLatin1String(write)));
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
        for (const char* table : tables)
            for (const char* write : {"INSERT", "UPDATE"})
                exec(QStringLiteral("DROP TRIGGER IF EXISTS disk_full_%1_%2")
                         .arg(QLatin1String(table), QLatin1String(write)));
    }

private:
    static constexpr const char* tables[] = {"records", "defaults", "chunks"};
    void exec(const QString& sql) { sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr); }
    sqlite3* m_db = nullptr;
};
