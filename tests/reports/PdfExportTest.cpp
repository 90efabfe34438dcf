/*
 * Builds PDF exports from fixed entries and reads them back with pdfinfo, pdftotext and pdftoppm
 * to check metadata, text, word positions and pixels. PdfFile stores the bytes where the tools can
 * open them, and words() turns the reported boxes into records the tests can measure. The paging
 * and truncation tests call the layout functions directly and need no tool. Fonts and text layout
 * need the GUI application object to exist before a test runs.
 */
#include "reports/pdf/PdfExport.h"
#include "ExternalTool.h"
#include "ReportFixtures.h"
#include "reports/pdf/PdfFonts.h"
#include "reports/pdf/TextShaper.h"

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

const QDateTime now = QDateTime::fromString(QStringLiteral("2025-03-10T12:00:00Z"), Qt::ISODate);
const QTimeZone berlin("Europe/Berlin");

// Puts the bytes in a temporary directory of its own, which is removed with the object, so the
// tools can be run only while it lives. Each call starts the tool anew, and a tool that fails
// gives an empty string, not a test failure.
class PdfFile
{
public:
    // `keepAs`: a copy in the build folder to look at.
    explicit PdfFile(const QByteArray& bytes, const QString& keepAs = {})
    {
        if (!keepAs.isEmpty()) {
            QDir().mkpath(QStringLiteral(PENDRO_REPORTS_OUTPUT_DIR));
            QFile copy(QStringLiteral(PENDRO_REPORTS_OUTPUT_DIR "/") + keepAs);
            if (copy.open(QIODevice::WriteOnly))
                copy.write(bytes);
        }
        m_path = m_dir.filePath(QStringLiteral("export.pdf"));
        QFile f(m_path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
    }
    QString info() const { return QString::fromUtf8(runTool("pdfinfo", {m_path}).out); }
    // -layout keeps the cells of a row on one line with spaces between them, which the row
    // patterns in the tests rely on.
    QString text() const { return QString::fromUtf8(runTool("pdftotext", {"-layout", m_path, "-"}).out); }
    QString boxes() const { return QString::fromUtf8(runTool("pdftotext", {"-bbox", m_path, "-"}).out); }
    // The first page as a reader draws it, 2 pixels to the point.
    QImage firstPage() const
    {
        const QString stem = m_dir.filePath(QStringLiteral("page"));
        // 144 dpi is two pixels to each of an inch's 72 points. -singlefile keeps the page number
        // out of the name, so the image is found at the stem plus .png; if none was written, the
        // returned image is null.
        runTool("pdftoppm", {"-r", "144", "-png", "-singlefile", "-f", "1", "-l", "1", m_path, stem});
        return QImage(stem + QStringLiteral(".png"));
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

struct Word
{
    QString text;
    double xMin, xMax, yMin, yMax;
};

QList<Word> words(const QString& bbox)
{
    QList<Word> out;
    static const QRegularExpression re(
        QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    for (auto it = re.globalMatch(bbox); it.hasNext();) {
        const auto m = it.next();
        // The tool lists xMin, yMin, xMax, yMax, while Word keeps both x values first, hence
        // captures 1, 3, 2, 4.
        out.append({m.captured(5), m.captured(1).toDouble(), m.captured(3).toDouble(), m.captured(2).toDouble(),
                    m.captured(4).toDouble()});
    }
    return out;
}

QString infoField(const QString& info, const QString& field)
{
    // Multiline lets ^ and $ match at each line. The field goes into the pattern unescaped, so it
    // must be plain text; an absent field gives an empty string, which toInt turns into 0.
    const QRegularExpression re(QStringLiteral("^%1:\\s*(.*)$").arg(field), QRegularExpression::MultilineOption);
    return re.match(info).captured(1).trimmed();
}

} // namespace

TEST(PdfExport, FacesAreLoadedFromTheirFiles)
{
    EXPECT_TRUE(PdfFonts::loaded());
}

TEST(PdfExport, AnEmptyPeriodIsOneLetterPage)
{
    SKIP_WITHOUT("pdfinfo");
    SKIP_WITHOUT("pdftotext");
    const PdfFile pdf(buildPDF({}, {}, {}, "2025-03-09", "2025-03-09", now, berlin));
    const QString info = pdf.info();
    EXPECT_EQ(infoField(info, "Pages"), "1");
    EXPECT_EQ(infoField(info, "Page size"), "612 x 792 pts (letter)");
    EXPECT_EQ(infoField(info, "Title"), "Pendro Export, 2025-03-09");
    EXPECT_EQ(infoField(info, "Creator"), "Pendro");
    const QString text = pdf.text();
    // Each string is a pattern: a space with a plus takes up the varying gaps of the layout, and
    // the footer's hour is left open.
    for (const char* expected :
         {"Pendro", "Time tracking export", "2025-03-09", "0s total +\u00b7 +0 entries", "ENTRIES",
          "No entries in this range\\.", "Page 1", "Exported Mar 10, 2025 at \\d+:00 PM"})
        EXPECT_TRUE(text.contains(QRegularExpression(QString::fromUtf8(expected)))) << expected << "\n"
                                                                                    << text.toStdString();
    EXPECT_FALSE(text.contains("PROJECTS"));
    EXPECT_FALSE(text.contains("Total"));
}

// A long period flows over pages: every entry is printed once, every page has its
// header, footer and number, and the duration column ends at the right tab stop.
TEST(PdfExport, ALongBodyFlowsOverPagesWithColumnsInPlace)
{
    SKIP_WITHOUT("pdfinfo");
    SKIP_WITHOUT("pdftotext");
    QList<TaskModel> tasks = {
        task("T0", "Task with a title far too long to stand in its column of the table", "P1", 0, "done"),
        task("T1", "Short", std::nullopt)};
    const QList<TagModel> tags = {tag("P1", "Client")};
    QList<TimeEntry> entries;
    // Days run from 1 to 28 and minutes from 0 to 59; even entries go to T0 and odd ones to T1, 75
    // each. Start and end are equal, so the printed 1h 02m 05s can come only from the stored 3,725
    // s.
    for (int i = 0; i < 150; ++i) {
        const QString start = QStringLiteral("2025-03-%1T08:%2:00Z")
                                  .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                                  .arg(i % 60, 2, 10, QLatin1Char('0'));
        entries.append(finishedEntry(QStringLiteral("E%1").arg(i), i % 2 ? "T1" : "T0", start, start, 3'725'000));
    }
    entries.append(finishedEntry("lost", "gone", "2025-03-02T08:00:00Z", "2025-03-02T08:00:10Z"));
    const PdfFile pdf(buildPDF(entries, tasks, tags, "2025-03-01", "2025-03-31", now, berlin), "pdf-export-long.pdf");

    const int pages = infoField(pdf.info(), "Pages").toInt();
    EXPECT_GE(pages, 4);
    const QString text = pdf.text();
    EXPECT_EQ(text.count("Time tracking export"), pages);
    // The newline keeps Page 1 from being found in Page 10.
    for (int p = 1; p <= pages; ++p)
        EXPECT_TRUE(text.contains(QStringLiteral("Page %1\n").arg(p))) << p;
    // Sums do not disturb this count: 75 such entries, for example, add up to 77h 36m 15s.
    EXPECT_EQ(text.count("1h 02m 05s"), 150);
    EXPECT_EQ(text.count("Unknown"), 1);
    EXPECT_TRUE(text.contains(QString::fromUtf8("151 entries")));
    EXPECT_TRUE(text.contains("PROJECTS"));
    EXPECT_TRUE(text.contains("Client"));
    EXPECT_TRUE(text.contains("Untagged"));
    EXPECT_TRUE(text.contains(QString::fromUtf8("\u2026")));
    EXPECT_FALSE(text.contains("of the table"));
    EXPECT_TRUE(text.contains(QString::fromUtf8("75 tasks")) || text.contains("1 task"));

    // Positions in points from the left edge: the date at the frame's edge, the
    // task at its tab stop, and every duration of the table and of the projects
    // section ending at the right tab stop (56 + 500).
    const QRegularExpression seconds(QStringLiteral("^\\d+s$"));
    int durations = 0;
    int dates = 0;
    int shortInTable = 0;
    for (const Word& w : words(pdf.boxes())) {
        // A duration prints as several words, such as 1h, 02m and 05s, and only the last one ends
        // at the tab stop.
        if (w.xMin > 400 && seconds.match(w.text).hasMatch()) {
            ++durations;
            EXPECT_NEAR(w.xMax, 556, 0.5) << w.text.toStdString();
        }
        if (w.text == "2025-03-01" && w.xMin < 300) {
            ++dates;
            EXPECT_NEAR(w.xMin, 56, 0.5);
        }
        // The table's task column starts at 126; the limit of 100 leaves out the same title in the
        // projects section, further left.
        if (w.text == "Short" && w.xMin > 100) {
            ++shortInTable;
            EXPECT_NEAR(w.xMin, 56 + 70, 0.5);
        }
    }
    EXPECT_EQ(durations, 151 + 1 + 2 + 2); // rows, total line, two groups, two tasks
    // i % 28 is 0 for i = 0, 28, 56, 84, 112 and 140, which gives the first of March six times.
    EXPECT_EQ(dates, 6);
    EXPECT_EQ(shortInTable, 75);
}

TEST(PdfExport, PagesAlwaysMoveOn)
{
    using PdfExport::LineBox;
    // Each line is a top and a bottom, and starts holds the index of the first line of each page.
    // Even without lines there is one page.
    struct Case
    {
        const char* name;
        QList<LineBox> lines;
        qreal frame;
        QList<qsizetype> starts;
    };
    const Case cases[] = {
        {"nothing", {}, 588, {0}},
        {"fits", {{0, 20}, {20, 40}, {40, 60}}, 588, {0}},
        {"two pages", {{0, 20}, {20, 40}, {40, 60}}, 40, {0, 2}},
        {"page top is the first line's top", {{10, 30}, {30, 50}, {50, 70}}, 40, {0, 2}},
        {"every line taller than the frame", {{0, 20}, {20, 40}, {40, 60}}, 10, {0, 1, 2}},
        {"one tall line among short ones", {{0, 10}, {10, 100}, {100, 110}}, 50, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PdfExport::pageStarts(c.lines, c.frame), c.starts);
    }
}

TEST(PdfExport, TruncationAtCharacterBoundaries)
{
    QPdfWriter writer(QStringLiteral("/dev/null"));
    // At 72 dpi a device unit is a point, so the widths below are in points. The writer serves
    // only as the device to measure on.
    writer.setResolution(72);
    const QFont mono = PdfFonts::mono(10);
    const QFontMetricsF metrics(mono, &writer);
    EXPECT_EQ(PdfExport::truncateToWidth("Short", 204, mono, &writer), "Short");
    // A width of 0 gives an empty string, while a width of 1, too narrow even for the ellipsis,
    // still gives the ellipsis.
    EXPECT_EQ(PdfExport::truncateToWidth("Short", 0, mono, &writer), "");
    EXPECT_EQ(PdfExport::truncateToWidth("Short", 1, mono, &writer), QString::fromUtf8("\u2026"));
    const QString cut = PdfExport::truncateToWidth("Words and   more words that run on", 80, mono, &writer);
    EXPECT_TRUE(cut.endsWith(QString::fromUtf8("\u2026")));
    EXPECT_LE(metrics.horizontalAdvance(cut), 80);
    EXPECT_FALSE(cut.contains(QString::fromUtf8(" \u2026")));
    // A flag (two code points outside the basic plane) is never split.
    const QString flags =
        QString::fromUtf8("\U0001F1E9\U0001F1EA\U0001F1E9\U0001F1EA\U0001F1E9\U0001F1EA\U0001F1E9\U0001F1EA");
    const qreal flagsWidth = PdfExport::TextShaper(mono, &writer).advance(flags);
    const QString flagCut = PdfExport::truncateToWidth(flags, flagsWidth - 1, mono, &writer);
    // A flag is two code points of two UTF-16 units each, so 4 units. Without the ellipsis the
    // length must be a multiple of 4: three flags kept would give 13 - 1 = 12.
    EXPECT_EQ((flagCut.size() - 1) % 4, 0) << flagCut.size();
}

// The cut keeps as many characters as fit beside the ellipsis, wherever the
// widths of the characters put the cut (narrow and wide letters, kerned pairs,
// marks that combine, characters from other faces).
TEST(PdfExport, TruncationKeepsTheLongestHeadThatFits)
{
    QPdfWriter writer(QStringLiteral("/dev/null"));
    writer.setResolution(72);
    struct Case
    {
        const char* name;
        QFont font;
        const char* text;
        qreal maxWidth;
    };
    const QFont mono = PdfFonts::mono(10);
    const QFont sans = PdfFonts::sans(11, QFont::DemiBold);
    const Case cases[] = {
        {"table column", mono, "Task number 1234 with a realistic title", 204},
        {"one character over", mono, "abcdefghij", 59},
        {"narrow head, wide tail", sans, "iiiiiiiiiiiiiiiiiiiiWWWWWWWWWWWWWWWWWWWW", 120},
        {"wide head, narrow tail", sans, "WWWWWWWWWWWWWWWWWWWWiiiiiiiiiiiiiiiiiiii", 120},
        {"kerned pairs", sans, "AVAVAVAVAVAVAVAVAVAVAVAVAVAV To Ta Ty Yo", 90},
        {"combining marks", mono, "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301", 40},
        {"another face's characters", mono, "\u65e5\u672c\u8a9e\u306e\u30bf\u30b9\u30af and Latin", 70},
        {"room for the ellipsis only", mono, "abcdefghij", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = QString::fromUtf8(c.text);
        const QFontMetricsF metrics(c.font, &writer);
        // A text that fits would not be cut, and the ellipsis added to the expected value below
        // would be wrong.
        ASSERT_GT(metrics.horizontalAdvance(text), c.maxWidth);
        const qreal available = c.maxWidth - metrics.horizontalAdvance(QStringLiteral("\u2026"));
        // The longest head, character by character.
        QString expected;
        // Each head is measured whole, because kerning and combining marks can make its width
        // differ from the sum of its characters. The walk ends at the first head that is too wide,
        // or at the end of the text, where toNextBoundary gives -1.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        while (finder.toNextBoundary() > 0 && metrics.horizontalAdvance(text.left(finder.position())) <= available)
            expected = text.left(finder.position());
        // Blanks at the cut are dropped. When no character fits, the ellipsis stands alone, as in
        // the last case.
        expected = expected.trimmed() + QStringLiteral("\u2026");
        EXPECT_EQ(PdfExport::truncateToWidth(text, c.maxWidth, c.font, &writer), expected);
    }
}

// Start and end print as the wall clock shows them, on either side of a change of offset.
TEST(PdfExport, TimesAreTheWallClockAcrossAChangeOfOffset)
{
    SKIP_WITHOUT("pdftotext");
    const QList<TaskModel> tasks = {task("T0", "Night shift", std::nullopt)};
    struct Case
    {
        const char* start;
        const char* end;
        const char* shown; // start and end as printed
    };
    // Berlin's clocks go from 02:00 to 03:00 at 01:00Z on 30 March 2025. In the second case 00:30Z
    // is still 1:30 AM but 01:30Z is 3:30 AM, so one hour of work spans two on the clock.
    const Case cases[] = {
        {"2025-03-29T23:05:00Z", "2025-03-30T00:30:00Z", "12:05 AM +1:30 AM"}, // winter time
        {"2025-03-30T00:30:00Z", "2025-03-30T01:30:00Z", "1:30 AM +3:30 AM"},  // over the change
        {"2025-03-30T10:00:00Z", "2025-03-30T11:59:00Z", "12:00 PM +1:59 PM"}, // summer time, same day
        {"2025-03-31T11:00:00Z", "2025-03-31T12:00:00Z", "1:00 PM +2:00 PM"},
    };
    QList<TimeEntry> entries;
    for (const Case& c : cases)
        entries.append(finishedEntry(QString::fromLatin1(c.start), "T0", QString::fromLatin1(c.start),
                                     QString::fromLatin1(c.end)));
    const QString text = PdfFile(buildPDF(entries, tasks, {}, "2025-03-29", "2025-03-31", now, berlin)).text();
    for (const Case& c : cases)
        EXPECT_TRUE(text.contains(QRegularExpression(QString::fromLatin1(c.shown)))) << c.shown << "\n"
                                                                                     << text.toStdString();
}

// A row whose title needs another face keeps every cell, in column order, and
// its text reads back.
TEST(PdfExport, ARowMixingFacesReadsBackInColumnOrder)
{
    SKIP_WITHOUT("pdftotext");
    const QList<TaskModel> tasks = {task("T0", QString::fromUtf8("\u65e5\u672c\u8a9e review"), std::nullopt)};
    const QList<TimeEntry> entries = {
        finishedEntry("E0", "T0", "2025-03-03T08:00:00Z", "2025-03-03T09:30:00Z"),
    };
    const QString text =
        PdfFile(buildPDF(entries, tasks, {}, "2025-03-03", "2025-03-03", now, berlin), "pdf-export-mixed-faces.pdf")
            .text();
    // One pattern covers the whole row: it matches only if the cells stand on one line, in column
    // order, with the title's characters read back intact.
    const QRegularExpression row(
        QString::fromUtf8("2025-03-03 +\u65e5\u672c\u8a9e review +9:00 AM +10:30 AM +1h 30m 00s"));
    EXPECT_TRUE(text.contains(row)) << text.toStdString();
}

// Emoji in titles and project names are drawn where they stand (their colour face
// has no outlines that a reader could draw as text). Every other mark on the page
// is black or gray, so clear colour beside a word is the emoji beside it.
TEST(PdfExport, EmojiAreDrawnInPlace)
{
    SKIP_WITHOUT("pdftotext");
    SKIP_WITHOUT("pdftoppm");
    // The first title holds two pictures and a zero-width joiner that together form one emoji. In
    // the second an emoji stands on each side of Arabic text, which runs right to left inside a
    // left-to-right line.
    const QList<TaskModel> tasks = {
        task("T0", QString::fromUtf8("Call with \U0001F9D1\u200D\U0001F4BB vendor"), "P1"),
        task("T1", QString::fromUtf8("Review PR \U0001F680 \u0645\u0631\u0627\u062C\u0639\u0629 \u2705 done")),
    };
    const QList<TagModel> tags = {tag("P1", QString::fromUtf8("\U0001F680 Launch party"))};
    const QList<TimeEntry> entries = {
        finishedEntry("E0", "T0", "2025-03-03T08:00:00Z", "2025-03-03T09:00:00Z"),
        finishedEntry("E1", "T1", "2025-03-03T09:00:00Z", "2025-03-03T10:00:00Z"),
    };
    const PdfFile pdf(buildPDF(entries, tasks, tags, "2025-03-03", "2025-03-03", now, berlin), "pdf-export-emoji.pdf");
    const QList<Word> shown = words(pdf.boxes());
    const QImage page = pdf.firstPage();
    ASSERT_FALSE(page.isNull());
    // A Letter page is 612 points wide; taking the scale from the image's own width turns points
    // into pixels without relying on the resolution asked for.
    const qreal scale = page.width() / 612.0;
    const auto colouredPixels = [&](const QRectF& points) {
        const QRect area = QRectF(points.topLeft() * scale, points.bottomRight() * scale).toRect() & page.rect();
        int coloured = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = page.pixelColor(x, y);
                // Black and gray have equal channels and so a spread of 0; more than 60 counts as
                // clear colour.
                if (std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 60)
                    ++coloured;
            }
        return coloured;
    };

    // An emoji's room after the word `after` follows (or before the word `before`
    // leads), on every line where that word stands.
    struct Case
    {
        const char* name;
        const char* word;
        bool emojiAfter;
        qsizetype lines; // the entries table, and the projects section for a task
    };
    const Case cases[] = {
        {"joined emoji in a title", "with", true, 2},
        {"emoji before right-to-left text", "PR", true, 2},
        {"emoji after right-to-left text", "done", false, 2},
        {"emoji opening a project's name", "Launch", false, 1},
    };
    constexpr qreal room = 14;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qsizetype lines = 0;
        for (const Word& w : shown) {
            if (w.text != QLatin1String(c.word))
                continue;
            ++lines;
            const qreal x = c.emojiAfter ? w.xMax : w.xMin - room;
            EXPECT_GT(colouredPixels(QRectF(x, w.yMin, room, w.yMax - w.yMin)), 40) << "at " << x << ", " << w.yMin;
        }
        // Without this count a word that was never found would pass unchecked.
        EXPECT_EQ(lines, c.lines);
    }
}
