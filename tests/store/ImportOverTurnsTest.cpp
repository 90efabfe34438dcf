// An import written over several turns, while the user goes on: what the user does
// meanwhile commits on its own, after the import, and the queue keeps that order.
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/SqliteUserDefaults.h"
#include "store/AppStore.h"
#include "store/BulkTerms.h"
#include "store/DictionaryImport.h"
#include "store/DictionaryManager.h"
#include "store/StoreChain.h"
#include "store/SuppressionWindow.h"
#include "store/SyncOutbox.h"
#include "store/TaskLifecycle.h"
#include "store/TimeTick.h"
#include "support/StoredRecords.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class ImportOverTurnsTest : public ::testing::Test
{
protected:
    ImportOverTurnsTest() { Paths::setAppDataDirForTesting(dir.path()); }
    ~ImportOverTurnsTest() override { Paths::setAppDataDirForTesting(QString()); }

    QString file() const { return dir.filePath(QStringLiteral("defaults.sqlite")); }

    // 3,000 terms with long hints: several turns of writing.
    static BulkTerms pasted()
    {
        QStringList lines;
        for (int i = 0; i < 3000; ++i)
            lines << QStringLiteral("term %1 (%2)").arg(i).arg(QString(400, u'h'));
        return BulkTerms::read(lines.join(u'\n'));
    }
    DictionaryManager::PreparedImport prepared() const
    {
        return DictionaryManager::prepareImport(dictionary.importBase(), pasted(), {});
    }

    // The stored terms, as a later start reads them.
    QStringList storedTerms(const UserDefaults& d) const
    {
        QStringList terms;
        const QJsonArray entries =
            QJsonDocument::fromJson(d.data(QStringLiteral("pendro.dictionaries")).value_or(QByteArray()))
                .object()
                .value(u"entries")
                .toArray();
        for (const QJsonValue& e : entries)
            terms << e.toObject().value(u"term").toString();
        return terms;
    }

    QTemporaryDir dir;
    SystemClock clock;
    TimeTick tick{QDateTime::currentDateTimeUtc()};
    SqliteUserDefaults defaults{file()};
    SuppressionWindow suppression{clock};
    StoreChain chain{{.defaults = &defaults, .clock = &clock, .tick = &tick, .suppression = &suppression}};
    AppStore store{chain.storeDependencies()};
    DictionaryManager& dictionary = *chain.dictionary();
};

// Fault guarded: a change made while the import's transaction stood open could
// join it (lost with it, should the app die before its end) or be queued ahead of
// the import's uploads.
TEST_F(ImportOverTurnsTest, AChangeMadeWhileTheImportIsWrittenIsKeptAfterIt)
{
    QSignalSpy written(&dictionary, &DictionaryManager::importWritten);
    EXPECT_EQ(dictionary.applyImport(prepared(), UserDefaults::Group::OverTurns), 3000);
    QCoreApplication::processEvents();
    ASSERT_TRUE(dictionary.importWriting()) << "written over several turns";
    {
        SqliteUserDefaults later(file());
        EXPECT_TRUE(storedTerms(later).isEmpty()) << "nothing of it stands before it has committed";
    }

    const QString task = store.lifecycle().startTask(QStringLiteral("Started during the import")).value_or(QString());
    ASSERT_FALSE(task.isEmpty());
    EXPECT_EQ(written.count(), 1) << "the import committed first";
    dictionary.addEntry(QStringLiteral("Marvet"), QStringLiteral("team member"));

    // What a start after a crash right now would find.
    SqliteUserDefaults later(file());
    const QStringList terms = storedTerms(later);
    ASSERT_EQ(terms.size(), 3001);
    EXPECT_EQ(terms.first(), u"term 0");
    EXPECT_EQ(terms.last(), u"Marvet");
    const QList<TaskModel> tasks = storedRecords<TaskModel>(later, SettingsKeys::tasks);
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(tasks.first().id, task);

    SyncOutbox queue({&later, &clock});
    const QList<SyncOutbox::Op> ops = queue.ops();
    ASSERT_GE(ops.size(), 3002);
    for (qsizetype i = 0; i < 3000; ++i)
        ASSERT_EQ(ops[i].path, u"/dictionaries") << "the import's uploads come first: " << i;
    EXPECT_EQ(ops[3000].entityId, task) << "then the task's";
    EXPECT_EQ(ops.last().entityId, dictionary.entries().last().id) << "then the term added after it";
    EXPECT_EQ(ops, chain.outbox().ops()) << "in the order the queue in memory sends them";
}

// Fault: the queue written on its own (an upload answered, the queue emptied)
// while an import was still written looked up the saves of the import's open
// group, then began its own group, which committed the import and settled those
// saves first: it wrote through what was gone, and the app crashed.
TEST_F(ImportOverTurnsTest, TheQueueWrittenOnItsOwnDuringTheImportFollowsItsCommit)
{
    QSignalSpy written(&dictionary, &DictionaryManager::importWritten);
    ASSERT_EQ(dictionary.applyImport(prepared(), UserDefaults::Group::OverTurns), 3000);
    QCoreApplication::processEvents();
    ASSERT_TRUE(dictionary.importWriting());

    chain.outbox().clear();
    EXPECT_EQ(written.count(), 1) << "the import committed first";
    EXPECT_FALSE(chain.outbox().lastSaveFailed());
    SqliteUserDefaults later(file());
    EXPECT_EQ(storedTerms(later).size(), 3000);
    SyncOutbox queue({&later, &clock});
    EXPECT_TRUE(queue.ops().isEmpty()) << "emptied after the import's uploads were queued";
}

// Nothing else going on, the import ends by itself, a slice per turn.
TEST_F(ImportOverTurnsTest, AnImportLeftAloneCommitsWithinAFewTurns)
{
    QSignalSpy written(&dictionary, &DictionaryManager::importWritten);
    ASSERT_EQ(dictionary.applyImport(prepared(), UserDefaults::Group::OverTurns), 3000);
    int turns = 0;
    while (written.isEmpty() && turns < 10000) {
        QCoreApplication::processEvents();
        ++turns;
    }
    ASSERT_EQ(written.count(), 1);
    EXPECT_GT(turns, 1);
    EXPECT_FALSE(dictionary.saveOwed());
    SqliteUserDefaults later(file());
    EXPECT_EQ(storedTerms(later).size(), 3000);
    SyncOutbox queue({&later, &clock});
    EXPECT_EQ(queue.ops().size(), 3000);
}

// A second import while the first is written: the first commits before it begins,
// and each is told at its own end.
TEST_F(ImportOverTurnsTest, ASecondImportEndsTheFirstAndIsToldAtItsOwnEnd)
{
    QSignalSpy written(&dictionary, &DictionaryManager::importWritten);
    ASSERT_EQ(dictionary.applyImport(prepared(), UserDefaults::Group::OverTurns), 3000);
    ASSERT_EQ(dictionary.applyImport(prepared(), UserDefaults::Group::OverTurns), 3000);
    EXPECT_EQ(written.count(), 1);
    EXPECT_TRUE(dictionary.importWriting()) << "the second is still written";
    {
        SqliteUserDefaults later(file());
        EXPECT_EQ(storedTerms(later).size(), 3000);
    }
    while (dictionary.importWriting())
        QCoreApplication::processEvents();
    EXPECT_EQ(written.count(), 2);
    SqliteUserDefaults later(file());
    EXPECT_EQ(storedTerms(later).size(), 6000);
}

// Fault: the import went on only while the page that started it lived, and a quit
// did not wait for it. Run by the dictionary's own import, it is told only once its
// transaction has committed (a second connection, as the next start would, finds
// it whole then), and a quit's `finish` writes it at once, however far it had got.
TEST_F(ImportOverTurnsTest, TheImportIsToldOnlyOnceOnDiskAndAQuitFinishesIt)
{
    for (const int turnsBeforeQuit : {-1, 0, 1, 3}) { // -1: no quit, it ends by itself
        SCOPED_TRACE(turnsBeforeQuit);
        dictionary.clearAll();
        chain.outbox().clear();
        DictionaryImport import({&dictionary, &store.records(), nullptr});
        qsizetype storedWhenTold = -1;
        QObject::connect(&import, &DictionaryImport::ended, [&] {
            SqliteUserDefaults later(file());
            storedWhenTold = storedTerms(later).size();
        });
        ASSERT_TRUE(import.start(pasted(), std::nullopt));
        EXPECT_TRUE(import.running());
        EXPECT_FALSE(import.start(pasted(), std::nullopt)) << "one at a time";
        for (int turn = 0; turn < turnsBeforeQuit; ++turn)
            QCoreApplication::processEvents();
        if (turnsBeforeQuit >= 0) {
            EXPECT_TRUE(import.finish());
        } else {
            while (import.running())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        EXPECT_FALSE(import.running());
        EXPECT_EQ(storedWhenTold, 3000) << "told before it was on disk";
        const auto outcome = import.takeUntold();
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->count, 3000);
        EXPECT_TRUE(outcome->saved);
        EXPECT_FALSE(import.takeUntold()) << "told once";
        SqliteUserDefaults later(file());
        SyncOutbox queue({&later, &clock});
        EXPECT_EQ(queue.ops().size(), 3000);
        QCoreApplication::processEvents(); // a continuation left over from before the quit does nothing
        EXPECT_EQ(dictionary.count(), 3000);
    }
}

} // namespace
