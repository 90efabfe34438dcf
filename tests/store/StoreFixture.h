#pragma once

#include "platform/SqliteUserDefaults.h"
#include "store/AppStore.h"
#include "store/TimeTick.h"
#include "support/ManualClock.h"
#include "support/StoredRecords.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

// A store over a real SQLite defaults file, at a fixed moment in UTC.
class StoreFixture : public ::testing::Test
{
protected:
    // Exposes the replacement of a whole collection, as a merge makes it.
    class Store : public AppStore
    {
    public:
        using AppStore::AppStore;
        using AppStore::replaceAll;
    };

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        defaults = std::make_unique<SqliteUserDefaults>(dir.filePath(QStringLiteral("defaults.sqlite")));
    }

    Store& makeStore()
    {
        store.reset();
        store = std::make_unique<Store>(AppStore::Dependencies{defaults.get(), &clock, &tick});
        return *store;
    }

    // Stores a collection as the former layout did (one JSON array under its key):
    // the next store opened moves it into rows.
    void put(const QString& key, const QByteArray& json)
    {
        ASSERT_TRUE(defaults->removeRows(key));
        ASSERT_TRUE(defaults->setData(key, json));
    }

    QTemporaryDir dir;
    ManualClock clock{QDateTime::fromString(QStringLiteral("2024-05-02T12:00:00Z"), Qt::ISODate), QTimeZone::utc()};
    TimeTick tick{QDateTime::fromString(QStringLiteral("2024-05-01T00:00:00Z"), Qt::ISODate)};
    std::unique_ptr<SqliteUserDefaults> defaults;
    std::unique_ptr<Store> store;
};

// The ids of records, in order.
inline QStringList ids(const auto& records)
{
    QStringList out;
    for (const auto& r : records)
        out << r.id;
    return out;
}

inline TaskModel task(const QString& id, const QString& updatedAt = QStringLiteral("2024-05-02T08:00:00.000Z"),
                      bool active = false, const QString& status = QStringLiteral("open"))
{
    TaskModel t;
    t.id = id;
    t.title = QStringLiteral("Task ") + id;
    t.status = status;
    t.isActive = active;
    t.createdAt = QStringLiteral("2024-04-01T08:00:00.000Z");
    t.updatedAt = updatedAt;
    return t;
}

inline TimeEntry entry(const QString& id, const QString& taskId, const QString& startedAt)
{
    return TimeEntry{id, taskId, startedAt, std::nullopt, std::nullopt, startedAt};
}
