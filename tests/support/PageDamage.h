#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <sqlite3.h>

// Damage to real pages of a closed database file, found through SQLite's page
// statistics (dbstat): which pages hold a table or index, of what kind, and how
// many cells (rows, or entries) each holds.
namespace PageDamage {

struct Page
{
    qint64 number = 0;
    QByteArray type; // "internal", "leaf" or "overflow"
    int cells = 0;
    bool root = false;
};

// The pages of one table or index, in page order ("sqlite_schema" is page 1's tree).
inline QList<Page> pagesOf(const QString& path, const QByteArray& object)
{
    QList<Page> pages;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT pageno, pagetype, ncell, path FROM dbstat WHERE name = ?1 ORDER BY pageno", -1,
                           &stmt, nullptr);
        const QByteArray name = object == "sqlite_schema" ? QByteArray("sqlite_master") : object;
        for (const QByteArray& n : {object, name}) {
            sqlite3_bind_text(stmt, 1, n.constData(), int(n.size()), SQLITE_TRANSIENT);
            while (sqlite3_step(stmt) == SQLITE_ROW)
                pages.append({sqlite3_column_int64(stmt, 0),
                              reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)), sqlite3_column_int(stmt, 2),
                              QByteArrayView(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3))) == "/"});
            sqlite3_reset(stmt);
            if (!pages.isEmpty())
                break;
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return pages;
}

inline qint64 pageSize(const QString& path)
{
    sqlite3* db = nullptr;
    qint64 size = 0;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &stmt, nullptr);
        if (sqlite3_step(stmt) == SQLITE_ROW)
            size = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return size;
}

// Overwrites one page of the file with 0xff bytes, as a disk that gave back garbage.
inline bool damage(const QString& path, qint64 page, qint64 size)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite) || !f.seek((page - 1) * size))
        return false;
    return f.write(QByteArray(size, '\xff')) == size;
}

inline QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace PageDamage
