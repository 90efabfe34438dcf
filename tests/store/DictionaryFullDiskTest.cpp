#include "SyncedStoreFixture.h"

#include "store/BulkTerms.h"
#include "store/TaskLifecycle.h"
#include "store/UnsavedChanges.h"
#include "support/DiskFull.h"
#include "support/EventLoop.h"

#include <QJsonArray>
#include <QJsonObject>

#include <functional>

namespace {

// A dictionary change made while the disk is full stays in memory, the window
// says so until it is on the disk, and the store's retry writes it once there
// is room again: the terms are there after a restart.
class DictionaryFullDiskTest : public SyncedStoreFixture
{
protected:
    const QString failedSave =
        QStringLiteral("Your latest changes could not be saved. They are kept, and saving is tried again.");

    // The terms of the dictionary the file holds now, in order.
    QStringList storedTerms(UserDefaults& file) const
    {
        QStringList terms;
        const auto bytes = file.data(QStringLiteral("pendro.dictionaries"));
        if (!bytes)
            return terms;
        const QJsonArray entries = QJsonDocument::fromJson(*bytes).object().value(QStringLiteral("entries")).toArray();
        for (const QJsonValue& e : entries)
            terms << e.toObject().value(QStringLiteral("term")).toString();
        return terms;
    }

    // The change on a full disk: kept in memory and shown; still shown while the
    // disk stays full; saved by the retry once there is room, with its uploads; and
    // read back by a restart.
    void expectSavedOnceThereIsRoom(const std::function<void(DictionaryManager&)>& change, qsizetype terms,
                                    const QString& firstTerm)
    {
        Store& s = open();
        DictionaryManager& d = *dictionary;

        auto full = std::make_unique<DiskFull>(defaults->filePath());
        change(d);
        EXPECT_EQ(s.unsaved().saveError(), failedSave);
        EXPECT_EQ(d.entries().size(), terms) << "kept in memory";
        EXPECT_TRUE(storedTerms(*defaults).isEmpty());

        clock.advance(std::chrono::seconds(5)); // still full: the retry fails and the line stays
        EXPECT_EQ(s.unsaved().saveError(), failedSave);

        full.reset();
        clock.advance(std::chrono::seconds(5));
        EXPECT_TRUE(s.unsaved().saveError().isEmpty());
        EXPECT_EQ(storedTerms(*defaults).size(), terms);
        EXPECT_EQ(defaults->rowCount(QStringLiteral("sync-outbox")), terms) << "one upload per term";
        EXPECT_TRUE(s.retrySave()) << "nothing left unsaved";

        // A restart reads what the file holds.
        synced.reset();
        chain.reset();
        recorder.reset();
        defaults.reset();
        SqliteUserDefaults again(dir.filePath(QStringLiteral("defaults.sqlite")));
        DictionaryManager restarted({&again, &clock});
        ASSERT_EQ(restarted.entries().size(), terms);
        EXPECT_EQ(restarted.entries().first().term, firstTerm);
    }

    static QString lines(int count)
    {
        QStringList out;
        for (int i = 0; i < count; ++i)
            out << QStringLiteral("term%1 (hint %1)").arg(i);
        return out.join(u'\n');
    }
};

TEST_F(DictionaryFullDiskTest, ABulkImportOfFiveThousandLines)
{
    expectSavedOnceThereIsRoom([](DictionaryManager& d) { EXPECT_EQ(d.importBulk(lines(5000), std::nullopt), 5000); },
                               5000, QStringLiteral("term0"));
}

// As the dictionary page writes it: a slice a turn, in one transaction that fails at its end.
TEST_F(DictionaryFullDiskTest, ABulkImportWrittenOverTurns)
{
    expectSavedOnceThereIsRoom(
        [](DictionaryManager& d) {
            const auto prepared = DictionaryManager::prepareImport(d.importBase(), BulkTerms::read(lines(5000)), {});
            EXPECT_EQ(d.applyImport(prepared, UserDefaults::Group::OverTurns), 5000);
            ASSERT_TRUE(processEventsUntil([&] { return !d.importWriting(); }));
        },
        5000, QStringLiteral("term0"));
}

TEST_F(DictionaryFullDiskTest, OneTermTypedInTheAddRow)
{
    expectSavedOnceThereIsRoom([](DictionaryManager& d) { d.addEntry(QStringLiteral("Marvet"), QString()); }, 1,
                               QStringLiteral("Marvet"));
}

// A save of the dictionary alone (the active project chosen on a full disk) is
// shown and retried like the store's own; and a store operation that commits once
// there is room takes the dictionary's value along, before any retry.
TEST_F(DictionaryFullDiskTest, ADictionaryOnlySaveIsShownAndRidesOnTheNextStoreSave)
{
    Store& s = open();
    DictionaryManager& d = *dictionary;
    d.addEntry(QStringLiteral("shard"), QString());
    ASSERT_TRUE(s.unsaved().saveError().isEmpty());

    auto full = std::make_unique<DiskFull>(defaults->filePath());
    d.setActiveTagId(QStringLiteral("P1"));
    d.save();
    EXPECT_EQ(s.unsaved().saveError(), failedSave);
    EXPECT_TRUE(d.saveOwed());

    full.reset();
    ASSERT_TRUE(s.lifecycle().startTask(QStringLiteral("Write the report")));
    EXPECT_TRUE(s.unsaved().saveError().isEmpty());
    EXPECT_FALSE(d.saveOwed());
    const auto bytes = defaults->data(QStringLiteral("pendro.dictionaries"));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(QJsonDocument::fromJson(*bytes).object().value(QStringLiteral("activeTagId")).toString(), u"P1");
    EXPECT_EQ(storedTerms(*defaults), QStringList{QStringLiteral("shard")});
}

} // namespace
