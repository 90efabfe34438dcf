// The user hears of damage to the data once each time: what opening the file
// found, what the full check found while running, records the store kept aside.
#include "app/DamageNotices.h"
#include "platform/SqliteUserDefaults.h"
#include "store/AppStore.h"
#include "store/TimeTick.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"
#include "support/PageDamage.h"
#include "ui/shell/AppNotices.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Every notice as the user reads it, one after the other.
QStringList readAll(AppNotices& notices)
{
    QStringList read;
    while (notices.pending()) {
        // Title and message are joined so that one comparison covers both, as in "Pendro: 2
        // records could not be read and were kept aside."
        read << notices.title() + QStringLiteral(": ") + notices.message();
        // The loop ends only because acknowledging uses up the notice just read.
        notices.acknowledge();
    }
    return read;
}

// Members are destroyed in reverse order, so damage goes first, then the store, then defaults, and
// last the notices, clock and tick they were built with. Keep dir above path, which is initialised
// from it.
class DamageNoticesTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // The app's parts over the file as it is now, the store not yet read.
    void open()
    {
        // The store was handed a plain pointer to defaults, so it goes before defaults is
        // replaced. On the first call there is nothing to drop.
        store.reset();
        defaults = std::make_unique<SqliteUserDefaults>(path);
        ASSERT_TRUE(defaults->isOpen());
        AppStore::Dependencies deps{defaults.get(), &clock, &tick};
        // Reading waits for store->start(), so damage is already built when the store meets bad
        // records.
        deps.startLater = true;
        store = std::make_unique<AppStore>(deps);
        damage = std::make_unique<DamageNotices>(*defaults, *store, notices);
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.sqlite"));
    ManualClock clock{QDateTime::fromString(QStringLiteral("2024-05-02T12:00:00Z"), Qt::ISODate), QTimeZone::utc()};
    TimeTick tick{QDateTime::fromString(QStringLiteral("2024-05-02T00:00:00Z"), Qt::ISODate)};
    AppNotices notices;
    std::unique_ptr<SqliteUserDefaults> defaults;
    std::unique_ptr<AppStore> store;
    std::unique_ptr<DamageNotices> damage;
};

// Nothing exists at path yet, so a new file goes through all three sources of notices: opening,
// the store's reading and the full check.
TEST_F(DamageNoticesTest, AWholeFileSaysNothing)
{
    open();
    damage->postStartNotices();
    store->start();
    // The spy is connected before the check starts. A wait that times out returns false and ends
    // the test there.
    QSignalSpy checked(defaults.get(), &SqliteUserDefaults::fullCheckFinished);
    defaults->startFullCheck();
    ASSERT_TRUE(checked.wait(30'000));
    EXPECT_FALSE(notices.pending());
}

TEST_F(DamageNoticesTest, AFileThatCouldNotBeReadIsToldAtTheStart)
{
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // An SQLite file begins with a fixed header text, which 8192 times 'z' lacks, so no table
        // can be found.
        f.write(QByteArray(8192, 'z'));
    }
    LogCapture log;
    open();
    EXPECT_FALSE(notices.pending()) << "told once the window is there";
    damage->postStartNotices();
    const QString kept = defaults->damagedFileKeptAt();
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_EQ(readAll(notices), QStringList{QStringLiteral("Pendro: Pendro's data file was damaged and nothing in it "
                                                           "could be read. It was kept as %1 and Pendro started with "
                                                           "a fresh one.")
                                                .arg(kept)});
}

TEST_F(DamageNoticesTest, DamageTheFullCheckFindsIsToldOnce)
{
    {
        SqliteUserDefaults d(path);
        d.beginGroup();
        // 2000 rows of 300 bytes come to 600,000 bytes, which spreads the table over many pages.
        for (int i = 0; i < 2000; ++i)
            d.putRow(QStringLiteral("c"), QString::number(i), QByteArray(300, 'r'));
        ASSERT_TRUE(d.endGroup());
    }
    const QList<PageDamage::Page> pages = PageDamage::pagesOf(path, "records");
    ASSERT_FALSE(pages.isEmpty());
    // The block above has closed its connection by now, so the page is changed with no writer on
    // the file.
    ASSERT_TRUE(PageDamage::damage(path, pages.last().number, PageDamage::pageSize(path)));
    LogCapture log;
    open();
    damage->postStartNotices();
    EXPECT_FALSE(notices.pending()) << "opening reads only the small tables";

    QSignalSpy checked(defaults.get(), &SqliteUserDefaults::fullCheckFinished);
    defaults->startFullCheck();
    ASSERT_TRUE(checked.wait(30'000));
    ASSERT_TRUE(checked.first().first().toBool());
    const QStringList read = readAll(notices);
    ASSERT_EQ(read.size(), 1) << read.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(read.first().startsWith(QStringLiteral("Pendro: Pendro's data file was damaged.")));
    EXPECT_EQ(read.first(), QStringLiteral("Pendro: ") + defaults->damageNotice());
}

TEST_F(DamageNoticesTest, RecordsTheStoreCouldNotReadAreTold)
{
    {
        SqliteUserDefaults d(path);
        // The first value does not parse, while the second is valid JSON holding nothing but an
        // id. Both count, which gives the 2 in the single notice below.
        ASSERT_TRUE(d.putRow(SettingsKeys::tasks, QStringLiteral("B"), "{not json"));
        ASSERT_TRUE(d.putRow(SettingsKeys::tasks, QStringLiteral("C"), R"({"id":"C"})"));
    }
    LogCapture log;
    open();
    store->start();
    // postStartNotices() is not called here: this notice comes from the store's start alone.
    EXPECT_EQ(readAll(notices),
              QStringList{QStringLiteral("Pendro: 2 records could not be read and were kept aside.")});
}

} // namespace
