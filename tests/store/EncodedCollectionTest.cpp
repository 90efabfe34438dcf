#include "StoreFixture.h"

#include "store/EncodedCollection.h"

namespace {

// Whatever changed since the last save, the bytes are those of a fresh encoding.
TEST(EncodedCollection, GivesTheBytesOfAFreshEncodingAfterEveryKindOfChange)
{
    QList<TimeEntry> entries;
    for (int i = 0; i < 6; ++i)
        entries << entry(QStringLiteral("E%1").arg(i), QStringLiteral("T"), QStringLiteral("2024-05-02T0%1:00:00.000Z").arg(i));
    struct Step
    {
        const char* name;
        std::function<void(QList<TimeEntry>&)> change;
    };
    const Step steps[] = {
        {"first save", [](QList<TimeEntry>&) {}},
        {"nothing changed", [](QList<TimeEntry>&) {}},
        {"one appended", [](QList<TimeEntry>& l) { l << entry("E6", "T", "2024-05-02T07:00:00.000Z"); }},
        {"the last closed", [](QList<TimeEntry>& l) { l.last().endedAt = QStringLiteral("2024-05-02T08:00:00.000Z"); l.last().durationMs = 3'600'000; }},
        {"one in the middle grows", [](QList<TimeEntry>& l) { l[2].taskId = QStringLiteral("a much longer task id \"quoted\""); }},
        {"first and last changed", [](QList<TimeEntry>& l) { l.first().id = "X"; l.last().id = "Y"; }},
        {"one removed from the middle", [](QList<TimeEntry>& l) { l.removeAt(3); }},
        {"reordered", [](QList<TimeEntry>& l) { std::reverse(l.begin(), l.end()); }},
        {"the tail removed", [](QList<TimeEntry>& l) { l.resize(2); }},
        {"emptied", [](QList<TimeEntry>& l) { l.clear(); }},
        {"refilled", [&](QList<TimeEntry>& l) { l = entries; }},
    };
    EncodedCollection<TimeEntry> encoded;
    QList<TimeEntry> current = entries;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(current);
        EXPECT_EQ(encoded.encode(current), toJsonArray(current));
    }
}

} // namespace
