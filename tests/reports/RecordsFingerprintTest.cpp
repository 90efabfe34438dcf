// The reports page's fingerprint of the records: any change to a record a report
// reads makes another one, and the same records make the same one.
#include "reports/ReportJob.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Default member initialisers give each new Records the same task, tag and entry, tied by id:
// entry e1 belongs to task t1, and t1 carries tag p1. A case can so alter one field of a new
// object while everything else stays equal.
struct Records
{
    QList<TaskModel> tasks{{QStringLiteral("t1"), QStringLiteral("Write"), QStringLiteral("open"), true,
                            QStringLiteral("2025-03-04T09:00:00.000Z"), QStringLiteral("2025-03-04T09:00:00.000Z"),
                            std::nullopt, 0, 1, std::nullopt, QStringLiteral("p1")}};
    QList<TagModel> tags{{QStringLiteral("p1"), QStringLiteral("Client"), 2, QStringLiteral("2025-03-01T08:00:00.000Z"),
                          QStringLiteral("2025-03-01T08:00:00.000Z")}};
    QList<TimeEntry> entries{{QStringLiteral("e1"), QStringLiteral("t1"), QStringLiteral("2025-03-04T09:00:00.000Z"),
                              QStringLiteral("2025-03-04T10:00:00.000Z"), 3'600'000,
                              QStringLiteral("2025-03-04T09:00:00.000Z")}};

    quint64 fingerprint() const { return recordsFingerprint(tasks, tags, entries); }
};

} // namespace

TEST(RecordsFingerprint, EveryFieldOfEveryRecordCounts)
{
    // A second, separately built Records must give an equal number, so the fingerprint rests on
    // the values held and not on which object holds them.
    const Records same;
    EXPECT_EQ(Records().fingerprint(), same.fingerprint());

    // Each row pairs the name printed on failure with one edit. A new field that reports read
    // needs a row here, or this test will not notice when the fingerprint leaves it out.
    const std::pair<const char*, std::function<void(Records&)>> changes[] = {
        {"task title", [](Records& r) { r.tasks[0].title = QStringLiteral("Writ"); }},
        {"task status", [](Records& r) { r.tasks[0].status = QStringLiteral("done"); }},
        {"task running", [](Records& r) { r.tasks[0].isActive = false; }},
        {"task completed", [](Records& r) { r.tasks[0].completedAt = QStringLiteral("2025-03-04T10:00:00.000Z"); }},
        {"task order", [](Records& r) { r.tasks[0].sortOrder = 1; }},
        {"task colour", [](Records& r) { r.tasks[0].colorIndex = 2; }},
        {"task project", [](Records& r) { r.tasks[0].tagId.reset(); }},
        {"project name", [](Records& r) { r.tags[0].name = QStringLiteral("Clients"); }},
        {"project colour", [](Records& r) { r.tags[0].colorIndex = 3; }},
        {"entry start", [](Records& r) { r.entries[0].startedAt = QStringLiteral("2025-03-04T09:00:01.000Z"); }},
        {"entry end", [](Records& r) { r.entries[0].endedAt.reset(); }},
        {"entry length", [](Records& r) { r.entries[0].durationMs = 3'600'001; }},
        {"entry task", [](Records& r) { r.entries[0].taskId = QStringLiteral("t2"); }},
        // text that moves between two fields is another record
        {"title and status run together",
         [](Records& r) {
             // "Write" with "open" and "Writeo" with "pen" both join to "Writeopen", so a
             // fingerprint that ran the texts together without a boundary would match here.
             r.tasks[0].title = QStringLiteral("Writeo");
             r.tasks[0].status = QStringLiteral("pen");
         }},
    };
    for (const auto& [name, change] : changes) {
        // Built anew on each turn; on a shared object the edits would pile up, and a later field
        // could pass because of an earlier one.
        Records changed;
        change(changed);
        EXPECT_NE(changed.fingerprint(), same.fingerprint()) << name;
    }
}
