/*
 * Checks the CSV and JSON exports against outside readers, Python's csv module and jq, and against
 * exact expected text. The tests pass entries, tasks and tags with one fixed clock and zone to
 * buildCSV or buildJSON and compare what comes back. Both suites run under a German locale, so a
 * locale-aware number would show a decimal comma. A test must skip before it calls a tool helper,
 * since the helpers count a missing tool as a failure.
 */
#include "reports/ExportFormats.h"
#include "ExternalTool.h"
#include "ReportFixtures.h"
#include "store/DateUtils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <gtest/gtest.h>

#include <clocale>

namespace {

const QDateTime now = QDateTime::fromString(QStringLiteral("2025-03-10T12:00:00Z"), Qt::ISODate);
// One hour ahead of UTC on these March dates, so 23:30Z on the 9th belongs to the 10th.
const QTimeZone berlin("Europe/Berlin");

// Python's csv module reads the file and hands back the rows as JSON.
QJsonArray readCsvWithPython(const QString& csv)
{
    // With newline='' Python leaves CR and LF inside quoted fields untouched; its default
    // translation would turn a CR in a title into LF and break the comparison.
    const auto result = runTool(QStringLiteral("python3"),
                                {QStringLiteral("-c"), QStringLiteral("import csv, io, json, sys\n"
                                                                      "text = io.TextIOWrapper(sys.stdin.buffer, "
                                                                      "encoding='utf-8', newline='')\n"
                                                                      "print(json.dumps(list(csv.reader(text))))\n")},
                                csv.toUtf8());
    // ASSERT cannot be used in a function that returns a value; after a failure the array is empty
    // and the caller's size check ends the test.
    EXPECT_TRUE(result.ok) << result.err.toStdString();
    return QJsonDocument::fromJson(result.out).array();
}

QString jq(const QString& filter, const QByteArray& json)
{
    const auto result = runTool(QStringLiteral("jq"), {QStringLiteral("-c"), filter}, json);
    EXPECT_TRUE(result.ok) << result.err.toStdString();
    return QString::fromUtf8(result.out.trimmed());
}

// Numbers are written the same under a locale with a decimal comma.
class GermanLocale : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Copied into a string because the next setlocale call may overwrite the buffer behind the
        // returned pointer.
        m_c = std::setlocale(LC_ALL, nullptr);
        std::setlocale(LC_ALL, "de_DE.UTF-8");
        m_q = QLocale();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    void TearDown() override
    {
        QLocale::setDefault(m_q);
        std::setlocale(LC_ALL, m_c.c_str());
    }

private:
    std::string m_c;
    QLocale m_q;
};

using ExportCsv = GermanLocale;
using ExportJson = GermanLocale;

} // namespace

TEST_F(ExportCsv, ReadBackByPythonWithServerTextNeutralised)
{
    SKIP_WITHOUT("python3");
    struct Case
    {
        QString title;
        QString status;
        QString start;
        bool neutralised; // the title
    };
    const QList<Case> cases = {
        {"=SUM(A1)", "open", "2025-03-09T10:00:00Z", true},
        {"+1", "open", "2025-03-09T10:00:00Z", true},
        {"-1", "open", "2025-03-09T10:00:00Z", true},
        {"@cmd", "open", "2025-03-09T10:00:00Z", true},
        {"\tx", "open", "2025-03-09T10:00:00Z", true},
        {"\rx", "open", "2025-03-09T10:00:00Z", true},
        {"\r\n=1+1", "open", "2025-03-09T10:00:00Z", true}, // CR LF is one grapheme, CR its first code point
        {QString::fromUtf8("-\u0301x"), "open", "2025-03-09T10:00:00Z", true}, // a sign with a combining mark
        {QString::fromUtf8("Caf\u00e9, \"best\" \U0001F600"), "open", "2025-03-09T10:00:00Z", false},
        {"plain", "=cmd|' /C calc'!A0", "2025-03-09T10:00:00Z", false}, // server text in unquoted columns
        {"plain", "done,later", "-2+3,x", false},
    };
    QList<TaskModel> tasks;
    QList<TimeEntry> entries;
    for (int i = 0; i < cases.size(); ++i) {
        // The index is both the task's id and the entry's reference to it, so row i + 1, after the
        // header, belongs to case i.
        tasks.append(task(QString::number(i), cases[i].title, std::nullopt, 0, cases[i].status));
        entries.append(finishedEntry(QStringLiteral("E%1").arg(i), QString::number(i), cases[i].start,
                                     "2025-03-09T10:15:00Z", 15'000));
    }
    const QString csv = QString::fromUtf8(buildCSV(entries, tasks, {}, now, berlin));
    const QJsonArray rows = readCsvWithPython(csv);
    ASSERT_EQ(rows.size(), cases.size() + 1);
    for (int i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const QJsonArray row = rows[i + 1].toArray();
        ASSERT_EQ(row.size(), 7);
        EXPECT_EQ(row[2].toString(), (cases[i].neutralised ? "'" : "") + cases[i].title);
        // The rule for the unquoted columns: an apostrophe goes before a value that begins with
        // one of these characters. contains() is true for an empty string, so the second test
        // keeps empty values bare.
        const auto safe = [](const QString& v) {
            return QStringLiteral("=+-@\t\r").contains(v.left(1)) && !v.isEmpty() ? QLatin1Char('\'') + v : v;
        };
        EXPECT_EQ(row[3].toString(), safe(cases[i].status));
        EXPECT_EQ(row[4].toString(), safe(cases[i].start));
        EXPECT_EQ(row[0].toString(), safe(dayKeyOfTimestamp(cases[i].start, berlin)));
        // The stored 15,000 ms win over the fifteen minutes between the readable timestamps. That
        // is 0.25 min, an exact tie, and it prints as 0.2, not 0.3.
        EXPECT_EQ(row[6].toString(), "0.2");
    }
}

TEST_F(ExportCsv, ColumnsQuotingAndNumbers)
{
    const QList<TaskModel> tasks = {task("T1", "Design", "P1", 0, "done"), task("T2", "Loose"),
                                    task("T3", "Orphan", "deleted-project")};
    // With two tags of the same id the later one gives the name, so the row says Client.
    const QList<TagModel> tags = {tag("P1", "Old name"), tag("P1", "Client")};
    // Stored durations win for finished entries: 90,000 ms give 1.5 although the timestamps lie 30
    // minutes apart. Without one the timestamps count, even backwards: 10:00:00 to 09:58:30 is
    // -1.5. The running entry ignores its stored 5 ms and ends at the fixed clock.
    const QList<TimeEntry> entries = {
        finishedEntry("1", "T1", "2025-03-09T23:30:00Z", "2025-03-10T00:00:00Z", 90'000),
        finishedEntry("2", "T2", "2025-03-09T10:00:00Z", "2025-03-09T10:01:00Z", 59'999),
        finishedEntry("3", "T3", "2025-03-09T10:00:00Z", "2025-03-09T09:58:30Z"),
        finishedEntry("4", "gone", "2025-03-09T10:00:00Z", "2025-03-09T10:00:15Z"),
        {"5", "T2", "2025-03-10T11:59:00Z", std::nullopt, 5, {}},
    };
    EXPECT_EQ(buildCSV(entries, tasks, tags, now, berlin),
              "date,project,task_title,task_status,start_time,end_time,duration_minutes\n"
              "2025-03-10,\"Client\",\"Design\",done,2025-03-09T23:30:00Z,2025-03-10T00:00:00Z,1.5\n"
              "2025-03-09,\"\",\"Loose\",open,2025-03-09T10:00:00Z,2025-03-09T10:01:00Z,1.0\n"
              "2025-03-09,\"\",\"Orphan\",open,2025-03-09T10:00:00Z,2025-03-09T09:58:30Z,-1.5\n"
              "2025-03-09,\"\",\"Unknown\",,2025-03-09T10:00:00Z,2025-03-09T10:00:15Z,0.2\n"
              "2025-03-10,\"\",\"Loose\",open,2025-03-10T11:59:00Z,2025-03-10T12:00:00.000Z,1.0");
    EXPECT_EQ(buildCSV({}, tasks, tags, now, berlin),
              "date,project,task_title,task_status,start_time,end_time,duration_minutes");
}

TEST_F(ExportJson, ReadBackByJq)
{
    SKIP_WITHOUT("jq");
    const QList<TaskModel> tasks = {task("T1", "=SUM(A1)", "P1", 0, "done"), task("T2", "Loose"),
                                    task("T3", "Orphan", "deleted-project")};
    const QList<TagModel> tags = {tag("P1", "Client")};
    // The second start counts as unreadable: the duration is 0, yet the day is kept. The third end
    // does not parse, so that entry is measured to the clock: 26 hours, 93,600,000 ms, 1560 min.
    const QList<TimeEntry> entries = {
        finishedEntry("1", "T1", "2025-03-09T23:30:00Z", "2025-03-10T00:00:00Z", 90'000),
        finishedEntry("2", "T2", "2025-03-09 10:00", "2025-03-09T10:01:00Z"),
        finishedEntry("3", "T3", "2025-03-09T10:00:00Z", "not a time"),
        finishedEntry("4", "gone", "2025-03-09T10:00:00Z", "2025-03-09T10:00:15Z", -15'000),
    };
    const QByteArray json = buildJSON(entries, tasks, tags, "2025-03-01", "2025-03-31", now, berlin);
    EXPECT_EQ(jq(".", json).isEmpty(), false);
    // keys_unsorted shows the order in the document; keys would sort them and hide a change.
    EXPECT_EQ(
        jq("[keys_unsorted, .date_range, .entries_count, .exported_at]", json),
        R"([["date_range","entries","entries_count","exported_at"],{"from":"2025-03-01","to":"2025-03-31"},4,"2025-03-10T12:00:00.000Z"])");
    EXPECT_EQ(
        jq(".entries[0] | keys_unsorted", json),
        R"(["day","duration_minutes","duration_ms","ended_at","id","project_id","project_name","started_at","task_id","task_status","task_title"])");
    EXPECT_EQ(jq("[.entries[] | [.day, .duration_ms, .duration_minutes, .task_title, .task_status, .project_id, "
                 ".project_name]]",
                 json),
              R"j([["2025-03-10",90000,1.5,"=SUM(A1)","done","P1","Client"],)j"
              R"j(["2025-03-09",0,0,"Loose","open",null,null],)j"
              R"j(["2025-03-09",93600000,1560,"Orphan","open","deleted-project",""],)j"
              R"j(["2025-03-09",-15000,-0.25,"Unknown","",null,null]])j");
    // A missing key and a null both read as null above; has() shows that project_id is left out
    // for a task without a project and kept for a deleted one.
    EXPECT_EQ(jq("[.entries[] | has(\"project_id\")]", json), "[true,false,true,false]");

    const QByteArray empty = buildJSON({}, tasks, tags, "2025-03-01", "2025-03-31", now, berlin);
    EXPECT_EQ(jq("[.entries, .entries_count, .date_range.to]", empty), R"([[],0,"2025-03-31"])");
}
