#pragma once

#include "support/ManualClock.h"
#include "backend/SuppressionWindow.h"
#include "backend/SyncOutbox.h"
#include "platform/Paths.h"
#include "platform/SqliteUserDefaults.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// A private app folder with a real defaults file, a manual clock and an outbox
// that sends nothing (no token source): the queue and its file alone.
class OutboxFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Paths::setAppDataDirForTesting(dir.path());
        defaults = std::make_unique<SqliteUserDefaults>(dir.filePath(QStringLiteral("defaults.sqlite")));
        suppression = std::make_unique<SuppressionWindow>(clock);
    }
    void TearDown() override
    {
        outbox.reset();
        Paths::setAppDataDirForTesting(QString());
    }

    SyncOutbox::Dependencies deps()
    {
        SyncOutbox::Dependencies d;
        d.defaults = defaults.get();
        d.clock = &clock;
        d.suppression = suppression.get();
        return d;
    }
    SyncOutbox& makeOutbox()
    {
        outbox = std::make_unique<SyncOutbox>(deps());
        return *outbox;
    }

    QString file(const QString& name) const { return dir.filePath(name); }
    QByteArray read(const QString& name) const
    {
        QFile f(file(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QJsonArray readArray(const QString& name) const { return QJsonDocument::fromJson(read(name)).array(); }
    QStringList filesMatching(const QString& pattern) const { return QDir(dir.path()).entryList({pattern}, QDir::Files); }

    QTemporaryDir dir;
    ManualClock clock;
    std::unique_ptr<SqliteUserDefaults> defaults;
    std::unique_ptr<SuppressionWindow> suppression;
    std::unique_ptr<SyncOutbox> outbox;
};
