/*
 * Turns time entries into PDF bytes in two passes: the body is first built as a list of styled
 * lines, measured on the writer itself, then boxed, split into pages and drawn. Style indices tie
 * the passes together, since the body's fonts enter the text cache first and an index names both a
 * look and its cached texts. Glyphs are gathered across lines and drawn late, so they must be
 * flushed before the pen changes or the page ends. A failure to open, draw or finish gives empty
 * bytes.
 */
#include "reports/pdf/PdfExport.h"

#include "reports/LocalDays.h"
#include "reports/ReportData.h"
#include "reports/pdf/PdfFonts.h"
#include "reports/pdf/TextShaper.h"
#include "store/DateUtils.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QVarLengthArray>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <optional>

namespace {

// Page geometry in points, y downwards from the top edge.
constexpr qreal pageWidth = 612;
constexpr qreal pageHeight = 792;
constexpr qreal left = 56;
constexpr qreal right = pageWidth - 56;
// 792 - 672 puts the body's top at y = 120, below the header's rule at 96. With the height of 588
// it ends at 708, above the footer's rule at 732.
constexpr qreal frameTop = pageHeight - 672; // the body frame spans 84 to 672 from the bottom
constexpr qreal frameHeight = pageHeight - 112 - 64 - 28;

const QColor gray = QColor::fromRgbF(0.5, 0.5, 0.5);
const QColor rule = QColor::fromRgbF(0, 0, 0, 0.15);

// "9:05 AM": the wall-clock time of a timestamp, or the text itself when it does not parse.
QString timeText(const QString& timestamp, LocalDays& days)
{
    const auto ms = parseTimestampMs(timestamp, days.zone());
    if (!ms)
        return timestamp;
    const QTime time = days.timeOf(*ms);
    // Hours 0 and 12 both leave 0 and are shown as 12: 0:05 becomes "12:05 AM", 12:05 "12:05 PM"
    // and 13:05 "1:05 PM".
    const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    QString text = QString::number(hour);
    text += u':';
    if (time.minute() < 10)
        text += u'0';
    text += QString::number(time.minute());
    text += time.hour() < 12 ? QLatin1String(" AM") : QLatin1String(" PM");
    return text;
}

void drawRule(QPainter& painter, qreal y)
{
    painter.setPen(QPen(rule, 0.5));
    painter.drawLine(QPointF(left, y), QPointF(right, y));
}

// Builds the body's lines; styles are made once and named by their index.
class BodyWriter
{
public:
    explicit BodyWriter(QPaintDevice* device) : m_device(device) {}

    // Adds a look without searching for an equal one, so a style used by many lines should be made
    // once, outside the loop. The drawing loop joins glyphs only while the index stays the same.
    int style(const QFont& font, const QColor& color = Qt::black, qreal letterSpacing = 0, qreal lineGap = 0)
    {
        PdfExport::LineStyle s;
        s.font = font;
        if (letterSpacing != 0)
            s.font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
        s.color = color;
        // Measured on the output device, after the letter spacing is set, so that heights are in
        // the units the page is drawn in.
        const QFontMetricsF metrics(s.font, m_device);
        s.ascent = metrics.ascent();
        // The gap counts towards the height only; the baseline is found from the ascent, so the
        // gap falls below the text.
        s.height = metrics.ascent() + metrics.descent() + lineGap;
        m_body.styles.append(s);
        return int(m_body.styles.size() - 1);
    }
    void line(int style, qreal before, qreal after, QList<PdfExport::Cell> cells)
    {
        m_body.lines.append({style, before, after, std::move(cells)});
    }
    // The reference points into the style list, which may move when `style` adds to it; use it
    // before making another style.
    const QFont& font(int style) const { return m_body.styles[style].font; }
    // Moves the body out, so this is the last call on a writer.
    PdfExport::Body take() { return std::move(m_body); }

private:
    QPaintDevice* m_device;
    PdfExport::Body m_body;
};

// Column stops of the tables, in points from the frame's left edge.
constexpr qreal taskColumn = 70;
constexpr qreal startColumn = 280;
constexpr qreal endColumn = 340;
// The frame's full width, 612 - 56 - 56 = 500: durations end at the right margin, in line with the
// header's right-hand texts.
constexpr qreal durationEnd = 500;
constexpr qreal countEnd = 410;
constexpr qreal taskIndent = 14;
constexpr qreal rowGap = 3;

// Qt's PDF writer takes two 16 MB buffers for each page it compresses and frees
// them again. With glibc's threshold for handing freed memory back to the system
// below their sum, they are handed back after each page and faulted in afresh for
// the next. Freeing one block that glibc maps on its own raises that threshold to
// twice the block's size (as any such block would), so the pages reuse the same
// memory; the buffers' pages that were never written stay unbacked.
void keepHeapForPages()
{
    // 30 MB stays under the 32 MB limit up to which glibc adapts its threshold on 64-bit systems.
    // Doubled, it gives 60 MB, more than the two buffers' 32 MB together. If the allocation fails,
    // nothing changes, as `free` accepts null.
    void* volatile block = std::malloc(30 * 1024 * 1024); // volatile: the pair is not optimised away
    std::free(block);
}

// Texts shaped once, per font: the same dates, times, durations and titles come
// back row after row, and the page frame's on every page.
class ShapedTexts
{
public:
    explicit ShapedTexts(QPaintDevice* device) : m_device(device) {}

    // The index returned is the position in the list, so the order of the calls matters:
    // `buildPDF` relies on the first fonts getting the numbers of the body's styles.
    int addFont(const QFont& font)
    {
        m_fonts.append({PdfExport::TextShaper(font, m_device), {}});
        return int(m_fonts.size() - 1);
    }

    // Stays valid while texts are added.
    const PdfExport::ShapedText& get(int font, const QString& text)
    {
        Font& f = m_fonts[font];
        auto found = f.cache.constFind(text);
        if (found == f.cache.cend()) {
            // The text goes into the deque before its address is cached. Appending to a deque
            // leaves its elements in place, so earlier pointers in any font's cache stay good.
            m_texts.push_back(f.shaper.shape(text));
            found = f.cache.insert(text, &m_texts.back());
        }
        return **found;
    }

private:
    struct Font
    {
        PdfExport::TextShaper shaper;
        QHash<QString, const PdfExport::ShapedText*> cache;
    };
    QPaintDevice* m_device;
    QList<Font> m_fonts;
    std::deque<PdfExport::ShapedText> m_texts; // never moved
};

// Glyphs gathered per face, to go out as one run per face: the writer opens and
// closes a text object for every run it is given.
class GlyphRuns
{
public:
    // Whether glyphs of `font` can join without their order changing: there is no
    // other face they would have to follow.
    bool takes(const QRawFont& font) const { return m_used == 0 || (m_used == 1 && m_runs[0].font == font); }

    // `run` with its origin at `origin`.
    void add(const QGlyphRun& run, const QPointF& origin)
    {
        // Glyphs of a known face join its run, wherever in the list it stands. Whether that may
        // change the drawing order is for the caller to ask first, through `takes`.
        const QRawFont font = run.rawFont();
        qsizetype i = 0;
        while (i < m_used && !(m_runs[i].font == font))
            ++i;
        if (i == m_used) {
            // Slots from `m_used` on are left over from earlier flushes and are reused; the list
            // grows only when none is left. The reference is taken after the append, which may
            // move the slots.
            if (m_used == m_runs.size())
                m_runs.append(Run());
            Run& fresh = m_runs[m_used++];
            fresh.font = font;
            fresh.glyphs.clear();
            fresh.positions.clear();
        }
        Run& into = m_runs[i];
        into.glyphs.append(run.glyphIndexes());
        // Positions become page coordinates here, because runs from many cells and lines are
        // merged: a glyph at x = 6 in a cell at (126, 150) is stored at (132, 150).
        for (const QPointF& point : run.positions())
            into.positions.append(point + origin);
    }

    // Draws what was gathered and starts afresh.
    void flush(QPainter& painter)
    {
        for (qsizetype i = 0; i < m_used; ++i) {
            QGlyphRun run;
            run.setRawFont(m_runs[i].font);
            run.setGlyphIndexes(m_runs[i].glyphs);
            run.setPositions(m_runs[i].positions);
            // The origin is zero since the positions are already absolute. The colour is whatever
            // pen the painter holds now, not the one it held when the glyphs were added.
            painter.drawGlyphRun(QPointF(), run);
        }
        m_used = 0;
    }

private:
    struct Run
    {
        QRawFont font;
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };
    QList<Run> m_runs; // kept between flushes so their lists keep their memory
    qsizetype m_used = 0;
};

// The one face of all the glyphs of `texts`, or none.
template <typename Texts> std::optional<QRawFont> singleFace(const Texts& texts)
{
    // Stays empty in two cases, when faces differ and when there are no glyph runs at all, as in a
    // line of pictures only. The caller draws both kinds of line on their own.
    std::optional<QRawFont> face;
    for (const PdfExport::ShapedText* text : texts)
        for (const QGlyphRun& run : text->runs) {
            if (!face)
                face = run.rawFont();
            else if (!(*face == run.rawFont()))
                return std::nullopt;
        }
    return face;
}

// A picture's rectangle is relative to the start of its text's baseline, so moving it by `origin`
// places it on the page. Runs without any area have a null image and are skipped.
void drawPictures(QPainter& painter, const PdfExport::ShapedText& text, const QPointF& origin)
{
    for (const PdfExport::ShapedPicture& picture : text.pictures)
        if (!picture.image.isNull())
            painter.drawImage(picture.rect.translated(origin), picture.image);
}

// Draws at once, without gathering, and leaves the painter's pen changed. `x` is the left end of
// the text or, with `alignRight`, its right end: a text 40 wide at 556 starts at 516.
void drawShaped(QPainter& painter, const PdfExport::ShapedText& text, const QColor& color, qreal x, qreal baseline,
                bool alignRight = false)
{
    painter.setPen(color);
    if (alignRight)
        x -= text.advance;
    for (const QGlyphRun& run : text.runs)
        painter.drawGlyphRun(QPointF(x, baseline), run);
    drawPictures(painter, text, QPointF(x, baseline));
}

// The header and footer of every page; their texts are shaped once for all pages.
class PageFrame
{
public:
    PageFrame(ShapedTexts& texts, const QString& rangeLabel, const QString& exported)
        : m_texts(texts), m_rangeLabel(rangeLabel), m_exported(exported)
    {
        QFont title = PdfFonts::sans(18, QFont::Bold);
        title.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
        // These three come after the body's fonts in the shared cache; added before them, they
        // would shift the indices the body's styles depend on.
        m_title = texts.addFont(title);
        m_small = texts.addFont(PdfFonts::sans(9));
        m_range = texts.addFont(PdfFonts::sans(10, QFont::Medium));
    }

    void drawHeader(QPainter& painter)
    {
        drawShaped(painter, m_texts.get(m_title, QStringLiteral("Pendro")), Qt::black, left, pageHeight - 722);
        drawShaped(painter, m_texts.get(m_small, QStringLiteral("Time tracking export")), gray, left, pageHeight - 708);
        drawShaped(painter, m_texts.get(m_range, m_rangeLabel), Qt::black, right, pageHeight - 722, true);
        drawShaped(painter, m_texts.get(m_small, m_exported), gray, right, pageHeight - 708, true);
        drawRule(painter, pageHeight - 696);
    }

    // `page` counts from 1. The body's glyphs must be flushed before this call, or they would be
    // drawn in the pen it leaves behind.
    void drawFooter(QPainter& painter, int page)
    {
        drawRule(painter, pageHeight - 60);
        drawShaped(painter, m_texts.get(m_small, QStringLiteral("Pendro")), gray, left, pageHeight - 46);
        drawShaped(painter, m_texts.get(m_small, QStringLiteral("Page ") + QString::number(page)), gray, right,
                   pageHeight - 46, true);
    }

private:
    ShapedTexts& m_texts;
    QString m_rangeLabel;
    QString m_exported;
    int m_title = 0;
    int m_small = 0;
    int m_range = 0;
};

} // namespace

namespace PdfExport {

// Groups the rows in one pass, then sorts. The summaries keep the rows' task pointers, so the
// tasks must outlive the result.
QList<ProjectSummary> projectSummaries(const QList<ExportFormats::Resolved>& rows, const QList<TagModel>& tags)
{
    const auto tagsById = ExportFormats::byId(tags);
    QList<ProjectSummary> groups;
    // Positions in `groups`, with `taskOf` holding those of the tasks in each group. Positions
    // stay right while the lists grow, where pointers could dangle; the sorting below ends their
    // use.
    QHash<QString, qsizetype> groupOf;
    QList<QHash<QString, qsizetype>> taskOf;
    for (const auto& row : rows) {
        if (!row.task)
            continue;
        const QString key = row.task->tagId.value_or(untaggedKey);
        auto g = groupOf.constFind(key);
        if (g == groupOf.cend()) {
            g = groupOf.insert(key, groups.size());
            // The project is null for untagged work and for a tag id not found in `tags`. Such an
            // id still keeps its own key, so its work is not merged with the untagged group.
            groups.append({key == untaggedKey ? nullptr : tagsById.value(key, nullptr), {}, 0});
            taskOf.append(QHash<QString, qsizetype>());
        }
        // Taken only after a new group may have been appended, since appending can move the
        // others.
        ProjectSummary& group = groups[*g];
        auto t = taskOf[*g].constFind(row.task->id);
        if (t == taskOf[*g].cend()) {
            t = taskOf[*g].insert(row.task->id, group.tasks.size());
            group.tasks.append({row.task, 0, 0});
        }
        group.tasks[*t].totalMs += row.durationMs;
        group.tasks[*t].entryCount += 1;
        group.totalMs += row.durationMs;
    }
    for (ProjectSummary& group : groups)
        std::stable_sort(group.tasks.begin(), group.tasks.end(), [](const TaskSummary& a, const TaskSummary& b) {
            // Equal totals fall back to the title, and equal titles keep the order in which the
            // rows brought them, as the sort is stable.
            return a.totalMs != b.totalMs ? a.totalMs > b.totalMs : a.task->title < b.task->title;
        });
    std::stable_sort(groups.begin(), groups.end(), [](const ProjectSummary& a, const ProjectSummary& b) {
        if (bool(a.project) != bool(b.project))
            return bool(a.project);
        if (a.totalMs != b.totalMs)
            return a.totalMs > b.totalMs;
        // Two groups without a project and with equal totals compare as equal here and stay in the
        // order they were first met.
        return a.project && b.project && a.project->name < b.project->name;
    });
    return groups;
}

QString truncateToWidth(const QString& text, qreal maxWidth, const QFont& font, QPaintDevice* device)
{
    // Sets up a shaper for this one call; for many texts in one font, keep a `TextShaper`, as
    // `buildBody` does.
    return TextShaper(font, device).truncate(text, maxWidth);
}

Body buildBody(const QList<ExportFormats::Resolved>& rows, const QList<TagModel>& tags, const QTimeZone& zone,
               QPaintDevice* device)
{
    BodyWriter body(device);
    const auto heading = [&body](const QString& title) {
        static constexpr qreal size = 11;
        // Each heading adds a style of its own. Its letter spacing also keeps the shaper from its
        // direct path, so headings go through the text layout.
        const int style = body.style(PdfFonts::sans(size, QFont::DemiBold), Qt::black, 1.0);
        body.line(style, 18, 6, {{title.toUpper()}});
    };

    qint64 total = 0;
    for (const auto& row : rows)
        total += row.durationMs;
    const qsizetype count = rows.size();
    body.line(body.style(PdfFonts::sans(14, QFont::DemiBold)), 0, 14,
              {{formatDuration(total) + QStringLiteral(" total  \u00b7  ") + QString::number(count)
                + (count == 1 ? QStringLiteral(" entry") : QStringLiteral(" entries"))}});

    heading(QStringLiteral("Entries"));
    const QFont mono = PdfFonts::mono(10);
    // Serves the titles of both tables, whose styles use this same font without letter spacing, so
    // the widths measured here are those drawn.
    const TextShaper monoShaper(mono, device);
    if (rows.isEmpty()) {
        body.line(body.style(mono, gray), 0, 0, {{QStringLiteral("No entries in this range.")}});
    } else {
        body.line(body.style(PdfFonts::sans(8, QFont::DemiBold), gray, 0.6, rowGap), 0, 4,
                  {{QStringLiteral("DATE")},
                   {QStringLiteral("TASK"), taskColumn},
                   {QStringLiteral("START"), startColumn},
                   {QStringLiteral("END"), endColumn},
                   {QStringLiteral("DURATION"), durationEnd, true}});
        // One style for all rows lets their glyphs gather into shared runs; a style per row would
        // force a flush at each.
        const int rowStyle = body.style(mono, Qt::black, 0, rowGap);
        // Titles repeat from row to row: each is measured and cut once.
        QHash<QString, QString> cutTitles;
        LocalDays days(zone);
        for (const auto& row : rows) {
            // A row without a task is listed and counted in the total here but left out of the
            // projects below, so the project totals can add up to less.
            const QString title = row.task ? row.task->title : QStringLiteral("Unknown");
            auto cut = cutTitles.constFind(title);
            // The room is 280 - 70 - 6 = 204 points, which keeps a gap of 6 before the start time.
            if (cut == cutTitles.cend())
                cut = cutTitles.insert(title, monoShaper.truncate(title, startColumn - taskColumn - 6));
            body.line(rowStyle, 0, 0,
                      {{row.day},
                       {*cut, taskColumn},
                       {timeText(row.entry->startedAt, days), startColumn},
                       {timeText(row.endedAtIso, days), endColumn},
                       {formatDuration(row.durationMs), durationEnd, true}});
        }
        body.line(body.style(PdfFonts::mono(10, QFont::DemiBold), Qt::black, 0, rowGap), 6, 0,
                  {{QStringLiteral("Total"), endColumn}, {formatDuration(total), durationEnd, true}});
    }

    const auto groups = projectSummaries(rows, tags);
    // Can be empty even when there are rows, if none of them has a task; the heading is then left
    // out too.
    if (!groups.isEmpty()) {
        heading(QStringLiteral("Projects"));
        const int groupStyle = body.style(PdfFonts::sans(11, QFont::DemiBold));
        // The shaper copies the font, so the styles added next do not disturb it.
        const TextShaper groupShaper(body.font(groupStyle), device);
        const int countStyle = body.style(PdfFonts::sans(9), gray);
        const int taskStyle = body.style(mono, Qt::black, 0, rowGap);
        for (qsizetype i = 0; i < groups.size(); ++i) {
            const auto& group = groups[i];
            const QString name = group.project ? group.project->name : QStringLiteral("Untagged");
            // The first group adds no space above, as the heading already leaves 6 below itself. A
            // name gets at most 400 of the 500 points, leaving 100 for the duration.
            body.line(groupStyle, i == 0 ? 0 : 10, 4,
                      {{groupShaper.truncate(name, 400)}, {formatDuration(group.totalMs), durationEnd, true}});
            const qsizetype n = group.tasks.size();
            body.line(countStyle, 0, 4,
                      {{QString::number(n) + (n == 1 ? QStringLiteral(" task") : QStringLiteral(" tasks"))}});
            for (const auto& summary : group.tasks)
                body.line(taskStyle, 0, 0,
                          {{monoShaper.truncate(summary.task->title, countEnd - taskIndent - 10), taskIndent},
                           {QString::number(summary.entryCount), countEnd, true},
                           {formatDuration(summary.totalMs), durationEnd, true}});
        }
    }
    return body.take();
}

// Gives one box per line, under the same index. The space after a line and the space before the
// next add up: 14 below the summary and 18 above the heading put them 32 apart. That space lies
// outside the boxes.
QList<LineBox> lineBoxes(const Body& body)
{
    QList<LineBox> boxes;
    boxes.reserve(body.lines.size());
    qreal y = 0;
    for (const BodyLine& line : body.lines) {
        y += line.before;
        const qreal height = body.styles[line.style].height;
        boxes.append({y, y + height});
        y += height + line.after;
    }
    return boxes;
}

QList<qsizetype> pageStarts(const QList<LineBox>& lines, qreal height)
{
    QList<qsizetype> starts = {0};
    qsizetype i = 0;
    while (i < lines.size()) {
        const qreal top = lines[i].top;
        qsizetype j = i;
        while (j < lines.size() && lines[j].bottom - top <= height)
            ++j;
        // Takes a line too tall for the frame anyway; without this `i` would not advance and the
        // loop would never end.
        if (j == i)
            ++j;
        // No start is added past the last line, which would make an empty page.
        if (j < lines.size())
            starts.append(j);
        i = j;
    }
    return starts;
}

} // namespace PdfExport

QByteArray buildPDF(const QList<TimeEntry>& entries, const QList<TaskModel>& tasks, const QList<TagModel>& tags,
                    const QString& from, const QString& to, const QDateTime& now, const QTimeZone& zone)
{
    const QString rangeLabel = from == to ? from : from + QStringLiteral(" to ") + to;
    const auto rows = ExportFormats::resolveEntries(entries, tasks, now, zone);

    keepHeapForPages();
    QByteArray bytes;
    bytes.reserve(64 * 1024 + rows.size() * 160); // the writer appends in small pieces
    // Buffer, writer and painter each use the one declared before. They are destroyed in reverse,
    // so an early return takes the painter down while its writer and buffer still exist.
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return {};
    QPdfWriter writer(&buffer);
    // Makes one device unit one point. It has to precede `buildBody`, whose metrics come from this
    // writer.
    writer.setResolution(72);
    // Zero margins put the painter's origin at the corner of the sheet; the page constants already
    // contain the margins.
    writer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(), QPageLayout::Point));
    writer.setCreator(QStringLiteral("Pendro"));
    writer.setTitle(QStringLiteral("Pendro Export, ") + rangeLabel);

    const PdfExport::Body body = PdfExport::buildBody(rows, tags, zone, &writer);
    const QString exported = QStringLiteral("Exported ")
                             + QLocale().toString(now.toTimeZone(zone), QStringLiteral("MMM d, yyyy 'at' h:mm AP"));
    const QList<PdfExport::LineBox> boxes = PdfExport::lineBoxes(body);
    const QList<qsizetype> starts = PdfExport::pageStarts(boxes, frameHeight);
    ShapedTexts shaped(&writer);
    // Must run on the empty cache, before `PageFrame` adds its fonts.
    for (const PdfExport::LineStyle& style : body.styles)
        shaped.addFont(style.font); // a style's font takes the style's index
    PageFrame frame(shaped, rangeLabel, exported);
    GlyphRuns runs;
    // The longest line has five cells, so the inline room for eight avoids an allocation per line.
    QVarLengthArray<const PdfExport::ShapedText*, 8> texts;

    QPainter painter;
    if (!painter.begin(&writer))
        return {};
    qsizetype lineIndex = 0;
    for (qsizetype page = 0; page < starts.size(); ++page) {
        // `begin` has already opened the first page, so a new one is asked for only from the
        // second on.
        if (page > 0 && !writer.newPage())
            return {};
        frame.drawHeader(painter);
        const qsizetype end = page + 1 < starts.size() ? starts[page + 1] : body.lines.size();
        // The top of the page's first line, taken off each box to bring it into the frame: if a
        // page starts at 595, a line at 629 is drawn 34 below the frame's top, at 154 plus its
        // ascent.
        const qreal pageTop = lineIndex < end ? boxes[lineIndex].top : 0;
        // No style matches -1, so the first line of each page sets its pen again after the header
        // changed it.
        int style = -1;
        for (; lineIndex < end; ++lineIndex) {
            const PdfExport::BodyLine& line = body.lines[lineIndex];
            if (line.style != style) {
                runs.flush(painter); // drawn in the colour they were gathered for
                style = line.style;
                painter.setPen(body.styles[style].color);
            }
            const qreal baseline = frameTop + boxes[lineIndex].top - pageTop + body.styles[style].ascent;
            texts.clear();
            for (const PdfExport::Cell& cell : line.cells)
                texts.append(&shaped.get(style, cell.text));
            // Lines of one look in one face (the rows of the table) go out together;
            // a line mixing faces goes out on its own, so that every line's glyphs
            // still come in reading order.
            const std::optional<QRawFont> face = singleFace(texts);
            // What is waiting is drawn first when this line cannot join it. The pen is still
            // right, as a change of style has already flushed.
            if (!face || !runs.takes(*face))
                runs.flush(painter);
            for (qsizetype i = 0; i < line.cells.size(); ++i) {
                const PdfExport::Cell& cell = line.cells[i];
                const qreal x = left + cell.x - (cell.alignRight ? texts[i]->advance : 0);
                for (const QGlyphRun& run : texts[i]->runs)
                    runs.add(run, QPointF(x, baseline));
                // Pictures go out at once, ahead of glyphs still gathered; they carry their own
                // colours and do not depend on the pen.
                drawPictures(painter, *texts[i], QPointF(x, baseline));
            }
            if (!face)
                runs.flush(painter);
        }
        // Has to come before the footer sets its own pen and before the next page opens, or the
        // last glyphs would get the wrong colour or page.
        runs.flush(painter);
        frame.drawFooter(painter, int(page + 1));
    }
    // Ending the painter completes the document, so `bytes` is whole only after this succeeds.
    if (!painter.end())
        return {};
    buffer.close();
    return bytes;
}
