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

const QDateTime now = QDateTime::fromString(QStringLiteral("2025-03-10T12:00:00Z"), Qt::ISODate);

QString pdfText(const QByteArray& bytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    file.close();
    const auto result = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    EXPECT_TRUE(result.ok) << result.err.toStdString();
    return QString::fromUtf8(result.out);
}

} // namespace

// An end that cannot be read used to count up to the export's moment in the files
// and nothing on the page; a negative duration was kept in the files and counted
// as nothing on the page.
TEST(ReportTotals, ThePageAndEveryExportedFileAgree)
{
    SKIP_WITHOUT("pdftotext");
    struct Case
    {
        const char* name;
        TimeEntry entry;
        std::optional<qint64> countedMs; // none: not in the report
    };
    const QList<Case> cases = {
        {"measured", finishedEntry("measured", "T", "2025-03-09T09:00:00Z", "2025-03-09T09:30:00Z"), 1'800'000},
        {"stored", finishedEntry("stored", "T", "2025-03-09T09:00:00Z", "2025-03-09T10:00:00Z", 600'000), 600'000},
        {"unreadable end", finishedEntry("unreadable-end", "T", "2025-03-09T11:00:00Z", "sometime"), 0},
        {"negative stored",
         finishedEntry("negative-stored", "T", "2025-03-09T11:00:00Z", "2025-03-09T11:05:00Z", -120'000), 0},
        {"end before start", finishedEntry("end-before-start", "T", "2025-03-09T12:00:00Z", "2025-03-09T11:00:00Z"),
         0},
        {"running", {"running", "T", "2025-03-10T11:00:00Z", std::nullopt, std::nullopt, {}}, std::nullopt},
    };
    QList<TimeEntry> entries;
    for (const Case& c : cases)
        entries.append(c.entry);
    const QList<TaskModel> tasks = {task("T", "Write")};
    const ReportData report = computeReport(entries, TasksById(tasks), {},
                                            {"2025-03-01", "2025-03-31", ReportRange::Month, std::nullopt},
                                            QTimeZone::utc());
    EXPECT_EQ(report.totalMs, 2'400'000);
    ASSERT_EQ(report.entries.size(), 5);

    // CSV: the minutes of every row
    const QStringList lines = QString::fromUtf8(buildCSV(report.entries, tasks, {}, now, QTimeZone::utc())).split(u'\n');
    ASSERT_EQ(lines.size(), report.entries.size() + 1);
    double csvMinutes = 0;
    for (const QString& line : lines.mid(1))
        csvMinutes += line.section(u',', -1).toDouble();
    EXPECT_DOUBLE_EQ(csvMinutes, 40.0);

    // JSON: each row as the page counts it
    const QJsonArray rows = QJsonDocument::fromJson(buildJSON(report.entries, tasks, {}, "2025-03-01",
                                                              "2025-03-31", now, QTimeZone::utc()))
                                .object()
                                .value(u"entries")
                                .toArray();
    ASSERT_EQ(rows.size(), report.entries.size());
    qint64 jsonMs = 0;
    for (const QJsonValue row : rows) {
        const QString id = row[u"id"].toString();
        const auto c = std::find_if(cases.begin(), cases.end(), [&](const Case& c) { return c.entry.id == id; });
        ASSERT_NE(c, cases.end()) << id.toStdString();
        SCOPED_TRACE(c->name);
        ASSERT_TRUE(c->countedMs);
        EXPECT_EQ(row[u"duration_ms"].toInteger(), *c->countedMs);
        jsonMs += row[u"duration_ms"].toInteger();
    }
    EXPECT_EQ(jsonMs, 2'400'000);

    // PDF: its summary and the total under the entries
    const QString text = pdfText(buildPDF(report.entries, tasks, {}, "2025-03-01", "2025-03-31", now, QTimeZone::utc()));
    static const QRegularExpression summary(QStringLiteral(R"((\S.*?)\s+total\s+·\s+5 entries)"));
    EXPECT_EQ(summary.match(text).captured(1), "40m 00s") << text.left(400).toStdString();
    static const QRegularExpression total(QStringLiteral(R"(\n\s*Total\s+(\S.*?)\s*\n)"));
    EXPECT_EQ(total.match(text).captured(1), "40m 00s") << text.toStdString();
}
