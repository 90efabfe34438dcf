/*
 * Checks that a list encoded step by step gives the same bytes as toJsonArray on the whole list.
 * The caller passes changedFrom the index of the first item that differs since the last encode,
 * then calls encode with the current list. Everything before that index must be unchanged, or
 * bytes from the earlier encoding could be wrong.
 */
#include "StoreFixture.h"

#include "store/EncodedCollection.h"

#include <functional>

namespace {

// Told where the changes begin, the bytes are those of a fresh encoding.
TEST(EncodedCollection, GivesTheBytesOfAFreshEncodingWhenToldWhereChangesBegin)
{
    QList<TimeEntry> entries;
    for (int i = 0; i < 6; ++i)
        entries << entry(QStringLiteral("E%1").arg(i), QStringLiteral("T"), QStringLiteral("2024-05-02T0%1:00:00.000Z").arg(i));
    struct Step
    {
        const char* name;
        std::function<qsizetype(QList<TimeEntry>&)> change; // returns where it began
    };
    // The steps build on each other, one list and one encoder throughout, so their order matters.
    // Returning the size means no remaining item changed: "the tail removed" cuts six items to two
    // and returns 2, yet the dropped items must vanish from the bytes.
    const Step steps[] = {
        {"first save", [](QList<TimeEntry>&) { return 0; }},
        {"nothing changed", [](QList<TimeEntry>& l) { return l.size(); }},
        {"one appended", [](QList<TimeEntry>& l) { l << entry("E6", "T", "2024-05-02T07:00:00.000Z"); return l.size() - 1; }},
        {"the last closed", [](QList<TimeEntry>& l) { l.last().endedAt = QStringLiteral("2024-05-02T08:00:00.000Z"); l.last().durationMs = 3'600'000; return l.size() - 1; }},
        {"one in the middle grows", [](QList<TimeEntry>& l) { l[2].taskId = QStringLiteral("a much longer task id \"quoted\""); return qsizetype(2); }},
        {"the first changed", [](QList<TimeEntry>& l) { l.first().id = "X"; return qsizetype(0); }},
        {"one removed from the middle", [](QList<TimeEntry>& l) { l.removeAt(3); return qsizetype(3); }},
        {"the tail removed", [](QList<TimeEntry>& l) { l.resize(2); return l.size(); }},
        {"emptied", [](QList<TimeEntry>& l) { l.clear(); return qsizetype(0); }},
        {"refilled", [&](QList<TimeEntry>& l) { l = entries; return qsizetype(0); }},
    };
    EncodedCollection<TimeEntry> encoded;
    QList<TimeEntry> current = entries;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // The change runs first and yields the index, which must reach the encoder before the next
        // encode.
        encoded.changedFrom(step.change(current));
        EXPECT_EQ(encoded.encode(current), toJsonArray(current));
    }
}

// A store change that does not say where it began re-encodes everything.
TEST(EncodedCollection, NotToldMeansEverythingIsEncodedAgain)
{
    QList<TimeEntry> list{entry("A", "T", "2024-05-02T01:00:00.000Z"), entry("B", "T", "2024-05-02T02:00:00.000Z")};
    EncodedCollection<TimeEntry> encoded;
    // Fills the encoder first, so that old bytes for item A would show up in the comparison below.
    encoded.encode(list);
    list[0].taskId = QStringLiteral("changed");
    encoded.changedFrom(0);
    EXPECT_EQ(encoded.encode(list), toJsonArray(list));
}

} // namespace
