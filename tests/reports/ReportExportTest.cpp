/*
 * Runs whole exports against a scripted save dialog and a temporary folder. The dialog's answer
 * decides the path, a builder for the format supplies the bytes, and the outcome is Saved,
 * Cancelled or Failed with an error text. The fixture prepares one valid request, so each test
 * changes only the answer, the builder or the format. The naming of files is checked apart from
 * this, by direct calls without a dialog.
 */
#include "reports/ReportExport.h"
#include "ReportFixtures.h"
#include "support/FileContents.h"
#include "support/ScriptedFileChooser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class ReportExport : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Declared before the exporter, whose initialiser takes it; members are built in the order
    // they are declared.
    ScriptedFileChooser panel;
    // The function given here stands in for the PDF drawing alone. CSV and JSON keep the
    // exporter's own builders unless a test replaces them through setBuilder.
    ReportExporter exporter{panel, [](const ExportRequest&) { return QByteArray("%PDF-1.4 fake"); }};
    ExportRequest request;

    void SetUp() override
    {
        request.entries = {finishedEntry("1", "T1", "2025-03-09T10:00:00Z", "2025-03-09T11:00:00Z", 3'600'000)};
        request.tasks = {task("T1", "Design", "P1")};
        request.tags = {tag("P1", "Client Work / Q2")};
        request.from = "2025-01-01";
        request.to = "2025-03-31";
        request.now = QDateTime::fromString("2025-03-10T12:00:00Z", Qt::ISODate);
        request.zone = QTimeZone::utc();
    }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // The export is a coroutine. waitFor runs it to its end, so the file and the recorded
    // questions can be checked on the next line.
    ExportOutcome exportAs(ExportFormat format) { return QCoro::waitFor(exporter.exportReport(format, request)); }
};

} // namespace

TEST(ExportFileName, SlugOfTheProjectFilter)
{
    // P4 writes its first accented letter as "e" plus a combining accent and its second as a
    // single character, to show that the slug keeps each form as it came.
    const auto tags = byId(QList<TagModel>{tag("P1", "Client Work / Q2"), tag("P2", "--"), tag("P3", "Café Ünïcode"),
                                           tag("P4", QString::fromUtf8("e\u0301t\u00e9 \U0001D7D8x"))});
    // In "Client Work / Q2" the letters are lowered and the run " / " turns into one hyphen. A
    // slug that is not empty ends in a hyphen, and a name of symbols alone gives an empty slug,
    // not a lone hyphen.
    const std::pair<std::optional<QString>, const char*> cases[] = {
        {std::nullopt, ""},
        {untaggedKey, "untagged-"},
        {QStringLiteral("P1"), "client-work-q2-"},
        {QStringLiteral("P2"), ""},     // only symbols
        {QStringLiteral("nobody"), ""}, // no project has the id
        {QStringLiteral("P3"), "café-ünïcode-"},
        {QStringLiteral("P4"), "e\u0301té-\U0001D7D8x-"}, // marks and a digit outside the basic plane stay
    };
    for (const auto& [id, slug] : cases) {
        SCOPED_TRACE(id.value_or("none").toStdString());
        EXPECT_EQ(filterFileSlug(id, tags), QString::fromUtf8(slug));
    }
    EXPECT_EQ(proposedExportName("client-work-q2-", "2025-01-01", "2025-03-31", ExportFormat::Csv),
              "pendro-client-work-q2-2025-01-01_2025-03-31.csv");
    // The slug brings its own hyphen, so an empty one leaves no doubled hyphen before the dates.
    EXPECT_EQ(proposedExportName("", "2025-01-01", "2025-03-31", ExportFormat::Pdf),
              "pendro-2025-01-01_2025-03-31.pdf");
}

TEST_F(ReportExport, WritesTheChosenFileAndProposesTheName)
{
    // The answer differs from the proposed name on purpose: the file must be written where the
    // user chose, and the proposal is only recorded.
    panel.answer = path("out.csv");
    request.selectedProjectId = "P1";
    const auto outcome = exportAs(ExportFormat::Csv);
    EXPECT_EQ(outcome.kind, ExportOutcome::Kind::Saved);
    EXPECT_EQ(panel.proposedNames, QStringList{"pendro-client-work-q2-2025-01-01_2025-03-31.csv"});
    EXPECT_TRUE(fileContents(path("out.csv")).startsWith("date,project,"));

    panel.answer = path("out.pdf");
    EXPECT_EQ(exportAs(ExportFormat::Pdf).kind, ExportOutcome::Kind::Saved);
    EXPECT_EQ(fileContents(path("out.pdf")), "%PDF-1.4 fake");

    // No answer means that the dialog was closed without a choice.
    panel.answer.reset();
    EXPECT_EQ(exportAs(ExportFormat::Json).kind, ExportOutcome::Kind::Cancelled);
}

// A file that could not be made used to be written as it came (an empty PDF, a
// JSON "{}") and the export counted as saved.
TEST_F(ReportExport, AFileThatCouldNotBeMadeIsAnErrorAndWritesNothing)
{
    struct Case
    {
        ExportFormat format;
        // What the builder returns. For JSON an empty object counts as a failed build as well,
        // although it is not empty text.
        QByteArray built;
        const char* error;
    };
    const Case cases[] = {
        {ExportFormat::Pdf, {}, "Couldn't save the PDF file: the document could not be drawn."},
        {ExportFormat::Json, "{}", "Couldn't save the JSON file: the data could not be written."},
        {ExportFormat::Csv, {}, "Couldn't save the CSV file: the data could not be written."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        panel.answer = path("earlier");
        // The chosen path already holds a file, so the test can tell that a failed build neither
        // empties nor replaces it.
        writeFile(*panel.answer, "earlier export");
        // The builder refers to the current case; the export ends within the same turn, and each
        // format appears in one case only.
        exporter.setBuilder(c.format, [&](const ExportRequest&) { return c.built; });
        const auto outcome = exportAs(c.format);
        EXPECT_EQ(outcome.kind, ExportOutcome::Kind::Failed);
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(fileContents(*panel.answer), "earlier export");
    }
}

TEST_F(ReportExport, AFailedWriteNamesTheSystemsReasonAndKeepsTheEarlierFile)
{
    // A place that cannot be written even by root: a folder in place of the file,
    // and a folder that does not exist.
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken"));
    // "taken" fails because a folder has that name, the other path because its parent folders are
    // absent and are not created.
    for (const char* name : {"taken", "no/such/folder/x.json"}) {
        SCOPED_TRACE(name);
        panel.answer = path(name);
        const auto outcome = exportAs(ExportFormat::Json);
        EXPECT_EQ(outcome.kind, ExportOutcome::Kind::Failed);
        EXPECT_TRUE(outcome.error.startsWith("Couldn't save the JSON file: ")) << outcome.error.toStdString();
        // The reason's wording depends on the system, so the test asks only that some text follows
        // the prefix.
        EXPECT_GT(outcome.error.size(), QString("Couldn't save the JSON file: ").size());
    }
    EXPECT_TRUE(QFileInfo(path("taken")).isDir());
}

// The dialog offers the format's one type, by pattern and by media type.
TEST_F(ReportExport, TheQuestionOffersTheFormatsFileType)
{
    struct Case
    {
        ExportFormat format;
        const char* name;
        const char* pattern;
        const char* mimeType;
    };
    const Case cases[] = {
        {ExportFormat::Csv, "Comma-separated values", "*.csv", "text/csv"},
        {ExportFormat::Json, "JSON", "*.json", "application/json"},
        {ExportFormat::Pdf, "PDF", "*.pdf", "application/pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        // A cancelled dialog is enough here, since the question is recorded before the answer
        // matters, and no file is left behind.
        panel.answer.reset();
        EXPECT_EQ(exportAs(c.format).kind, ExportOutcome::Kind::Cancelled);
        const SaveFileQuestion& asked = panel.questions.last();
        EXPECT_EQ(asked.title, "Export Report");
        EXPECT_EQ(asked.type, (FileType{c.name, c.pattern, c.mimeType}));
    }
}

// Nobody to ask is no cancel: the export says it failed, and writes nothing.
TEST_F(ReportExport, NoDialogToAskIsAFailureNotACancel)
{
    // Differs from an empty answer, which would be a cancel: here no question can be put at all.
    panel.unavailable = true;
    const auto outcome = exportAs(ExportFormat::Csv);
    EXPECT_EQ(outcome.kind, ExportOutcome::Kind::Failed);
    EXPECT_EQ(outcome.error, "Couldn't save the CSV file: no save dialog could be opened.");
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}
