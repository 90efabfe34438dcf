#pragma once

#include "platform/UserDefaults.h"

#include <QSet>

struct sqlite3;
struct sqlite3_stmt;

// UserDefaults in one SQLite file: table (key, kind, value), WAL, synchronous=FULL,
// file mode 0600. One connection, used from the thread that created it.
class SqliteUserDefaults final : public UserDefaults
{
    Q_OBJECT
public:
    explicit SqliteUserDefaults(const QString& filePath, QObject* parent = nullptr);
    ~SqliteUserDefaults() override;

    bool isOpen() const { return m_db != nullptr; }
    QString filePath() const { return m_path; }

    std::optional<Value> value(const QString& key) const override;
    bool setValue(const QString& key, const Value& value) override;
    bool remove(const QString& key) override;
    void beginGroup() override;
    bool endGroup() override;

private:
    bool exec(const char* sql);
    bool step(sqlite3_stmt* stmt, const QString& key, const char* what);
    void noteChanged(const QString& key);
    void logError(const char* what, const QString& key) const;

    QString m_path;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_select = nullptr;
    sqlite3_stmt* m_upsert = nullptr;
    sqlite3_stmt* m_delete = nullptr;
    int m_groupDepth = 0;
    bool m_groupFailed = false;
    QList<QString> m_pendingChanges;
};
