// The report on screen and the files exported from it count every entry alike.
#include "ExternalTool.h"
#include "ReportFixtures.h"
#include "reports/ExportFormats.h"
#include "reports/ReportComputation.h"
#include "reports/pdf/PdfExport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One hour after the 11:00 start of the entries with an unreadable end, so the one without a
// stored duration measures exactly 3'600'000 ms.
const QDateTime now = QDateTime::fromString(QStringLiteral("2025-03-10T12:00:00Z"), Qt::ISODate);

// Needs the -layout option, which keeps a label and its duration on one line for pdfTotals to
// find. A failed write returns an empty text, in which neither pattern matches.
QString pdfText(const QByteArray& bytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    // Closing writes out what is still buffered before another process reads the file.
    file.close();
    const auto result = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    EXPECT_TRUE(result.ok) << result.err.toStdString();
    return QString::fromUtf8(result.out);
}

// Takes the last field of the only row below the header. Any other number of lines comes back as a
// text such as "3 lines", so the failed comparison shows what went wrong.
QString csvMinutes(const QByteArray& csv)
{
    const QStringList lines = QString::fromUtf8(csv).split(u'\n');
    return lines.size() == 2 ? lines[1].section(u',', -1) : QStringLiteral("%1 lines").arg(lines.size());
}

QJsonArray jsonRows(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object().value(u"entries").toArray();
}

// The duration in the PDF's summary line and in its total line under the entries.
std::pair<QString, QString> pdfTotals(const QString& text, int entries)
{
    // The entry count is part of the pattern, so a wrong count leaves the capture empty. "entr"
    // fits both "entry" and "entries".
    const QRegularExpression summary(QStringLiteral(R"((\S.*?)\s+total\s+·\s+%1 entr)").arg(entries));
    static const QRegularExpression total(QStringLiteral(R"(\n\s*Total\s+(\S.*?)\s*\n)"));
    return {summary.match(text).captured(1), total.match(text).captured(1)};
}

} // namespace

// Each entry counts its elapsed time as it stands: a stored duration unchanged,
// a negative one with its sign, an end that cannot be read up to the moment of the
// report, a start that cannot be read nothing. The page and every file agree.
TEST(ReportTotals, ThePageAndEveryExportedFileAgree)
{
    SKIP_WITHOUT("pdftotext");
    struct Case
    {
        const char* name;
        TimeEntry entry;
        qint64 ms;
        const char* csvMinutes;
        const char* pdfDuration;
    };
    // A stored duration wins over the span between the times, even when the end is unreadable. CSV
    // minutes have one decimal with halves going to the even digit: -15 s is -0.25 and gives
    // "-0.2", -45 s is -0.75 and gives "-0.8".
    const QList<Case> cases = {
        {"measured", finishedEntry("measured", "T", "2025-03-09T09:00:00Z", "2025-03-09T09:30:00Z"), 1'800'000, "30.0",
         "30m 00s"},
        {"stored", finishedEntry("stored", "T", "2025-03-09T09:00:00Z", "2025-03-09T10:00:00Z", 600'000), 600'000,
         "10.0", "10m 00s"},
        {"negative stored",
         finishedEntry("negative-stored", "T", "2025-03-09T11:00:00Z", "2025-03-09T11:05:00Z", -15'000), -15'000,
         "-0.2", "-15s"},
        {"end before start", finishedEntry("end-before-start", "T", "2025-03-09T12:00:00Z", "2025-03-09T11:59:15Z"),
         -45'000, "-0.8", "-45s"},
        {"unreadable end", finishedEntry("unreadable-end", "T", "2025-03-10T11:00:00Z", "sometime"), 3'600'000, "60.0",
         "1h 00m 00s"},
        {"unreadable end, stored duration",
         finishedEntry("unreadable-end-stored", "T", "2025-03-10T11:00:00Z", "sometime", 120'000), 120'000, "2.0",
         "2m 00s"},
        {"unreadable start", finishedEntry("unreadable-start", "T", "2025-03-09 at nine", "2025-03-09T10:00:00Z"), 0,
         "0.0", "0s"},
    };
    const QList<TaskModel> tasks = {task("T", "Write", "P")};
    const QList<TagModel> tags = {tag("P", "Client")};
    const ReportQuery month{"2025-03-01", "2025-03-31", ReportRange::Month, std::nullopt};
    // All three files are built from the entries the report kept, with the same moment and time
    // zone; another moment would change the length of an entry whose end is unreadable.
    const auto exported = [&](const ReportData& report) {
        return std::tuple(buildCSV(report.entries, tasks, tags, now, QTimeZone::utc()),
                          jsonRows(buildJSON(report.entries, tasks, tags, month.from, month.to, now, QTimeZone::utc())),
                          pdfText(buildPDF(report.entries, tasks, tags, month.from, month.to, now, QTimeZone::utc())));
    };

    QList<TimeEntry> all;
    qint64 sum = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        all.append(c.entry);
        sum += c.ms;
        // Each entry is first reported alone, so a failure names its case and errors of opposite
        // sign cannot cancel out.
        const ReportData report = computeReport({c.entry}, TasksById(tasks), byId(tags), month, now, QTimeZone::utc());
        ASSERT_EQ(report.entries.size(), 1);
        EXPECT_EQ(report.totalMs, c.ms);
        // The tag and the task must be listed even when their total is zero or negative.
        ASSERT_EQ(report.byTag.size(), 1);
        EXPECT_EQ(report.byTag[0].totalMs, c.ms);
        ASSERT_EQ(report.byTask.size(), 1);
        EXPECT_EQ(report.byTask[0].totalMs, c.ms);
        // Only the sum is compared: the entry may sit in any bucket, but it may not be missed or
        // counted twice.
        qint64 buckets = 0;
        for (const Bucket& b : report.buckets)
            buckets += b.totalMs;
        EXPECT_EQ(buckets, c.ms);

        const auto [csv, json, pdf] = exported(report);
        EXPECT_EQ(csvMinutes(csv), c.csvMinutes);
        ASSERT_EQ(json.size(), 1);
        EXPECT_EQ(json[0][u"duration_ms"].toInteger(), c.ms);
        EXPECT_EQ(pdfTotals(pdf, 1), std::pair(QString::fromUtf8(c.pdfDuration), QString::fromUtf8(c.pdfDuration)))
            << pdf.toStdString();
    }

    // All at once, beside a running entry, which no report counts.
    all.append({"running", "T", "2025-03-10T11:00:00Z", std::nullopt, std::nullopt, {}});
    const ReportData report = computeReport(all, TasksById(tasks), byId(tags), month, now, QTimeZone::utc());
    // A fixed figure guards the table itself: 1'800'000 + 600'000 - 15'000 - 45'000 + 3'600'000 +
    // 120'000 + 0.
    EXPECT_EQ(sum, 6'060'000);
    EXPECT_EQ(report.totalMs, sum);
    // One fewer than the list passed in, as the running entry is left out.
    ASSERT_EQ(report.entries.size(), cases.size());
    const auto [csv, json, pdf] = exported(report);
    qint64 jsonMs = 0;
    for (const QJsonValue row : json)
        jsonMs += row[u"duration_ms"].toInteger();
    EXPECT_EQ(jsonMs, sum);
    // 6'060'000 ms is 101 minutes, hence 1h 41m 00s. The negative entries lower the total here
    // too.
    EXPECT_EQ(pdfTotals(pdf, int(cases.size())), std::pair(QStringLiteral("1h 41m 00s"), QStringLiteral("1h 41m 00s")))
        << pdf.toStdString();
}
