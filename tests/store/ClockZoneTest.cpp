#include "ScopedTimeZone.h"
#include "StoreFixture.h"
#include "store/ViewedDays.h"
#include "support/ViewedTotal.h"

#include "store/Records.h"

namespace {

// The store's clock is in Tokyo while the system says Los Angeles: 03:00 UTC on
// May 2nd is noon of the 2nd in the clock's zone and still the 1st in the
// system's. Every day and every local-time reading must follow the clock.
class ClockZoneTest : public StoreFixture
{
protected:
    ScopedTimeZone system{"America/Los_Angeles"};

    void SetUp() override
    {
        StoreFixture::SetUp();
        clock.setNow(QDateTime::fromString(QStringLiteral("2024-05-02T03:00:00Z"), Qt::ISODate));
        clock.setTimeZone(QTimeZone("Asia/Tokyo"));
        ASSERT_NE(QTimeZone::systemTimeZone().offsetFromUtc(clock.now()), clock.timeZone().offsetFromUtc(clock.now()));
    }
};

TEST_F(ClockZoneTest, RecordsLandOnTheClockZonesDay)
{
    TaskModel a = task(QStringLiteral("A"));
    a.createdAt = QStringLiteral("2024-05-01T20:00:00.000Z"); // 05:00 on the 2nd in Tokyo
    const QList<TimeEntry> entries = {
        // Written as local time: 09:00 in Tokyo is 00:00 UTC, so it ran 90 minutes.
        {QStringLiteral("local"), a.id, QStringLiteral("2024-05-02T09:00:00.000"),
         QStringLiteral("2024-05-02T01:30:00.000Z"), std::nullopt, QStringLiteral("2024-05-02T01:30:00.000Z")},
        // 01:00 on the 2nd in Tokyo, 09:00 on the 1st in Los Angeles.
        {QStringLiteral("early"), a.id, QStringLiteral("2024-05-01T16:00:00.000Z"),
         QStringLiteral("2024-05-01T16:01:00.000Z"), 60'000, QStringLiteral("2024-05-01T16:01:00.000Z")},
        // 23:00 on the 1st in Tokyo: the day before.
        {QStringLiteral("before"), a.id, QStringLiteral("2024-05-01T14:00:00.000Z"),
         QStringLiteral("2024-05-01T14:01:00.000Z"), 60'000, QStringLiteral("2024-05-01T14:01:00.000Z")},
    };
    put(SettingsKeys::tasks, toJsonArray(QList<TaskModel>{a}));
    put(SettingsKeys::timeEntries, toJsonArray(entries));
    Store& s = makeStore();

    EXPECT_EQ(s.todayKey(), QStringLiteral("2024-05-02"));
    EXPECT_EQ(s.days().currentDate(), QStringLiteral("2024-05-02"));
    QStringList shown;
    for (const TimeEntry& e : s.days().dateEntries())
        shown << e.id;
    EXPECT_EQ(shown, (QStringList{QStringLiteral("local"), QStringLiteral("early")}));
    EXPECT_EQ(viewedTotalMs(s, a.id, tick, clock.timeZone()), 90 * 60'000 + 60'000);

    const QList<TaskLogEntry> log = s.days().activityLog(a.id);
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].date, QStringLiteral("2024-05-02"));
    EXPECT_EQ(log[0].totalMs, 90 * 60'000 + 2 * 60'000);
}

} // namespace
