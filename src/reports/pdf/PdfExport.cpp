#include "reports/pdf/PdfExport.h"

#include "reports/ReportData.h"
#include "reports/pdf/PdfFonts.h"
#include "store/DateUtils.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace {

// Page geometry in points, y downwards from the top edge.
constexpr qreal pageWidth = 612;
constexpr qreal pageHeight = 792;
constexpr qreal left = 56;
constexpr qreal right = pageWidth - 56;
constexpr qreal frameTop = pageHeight - 672; // the body frame spans 84 to 672 from the bottom
constexpr qreal frameWidth = pageWidth - 112;
constexpr qreal frameHeight = pageHeight - 112 - 64 - 28;

const QColor gray = QColor::fromRgbF(0.5, 0.5, 0.5);
const QColor rule = QColor::fromRgbF(0, 0, 0, 0.15);

QTextCharFormat charFormat(const QFont& font, const QColor& color = Qt::black, qreal letterSpacing = 0)
{
    QTextCharFormat f;
    QFont withSpacing = font;
    if (letterSpacing != 0)
        withSpacing.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    f.setFont(withSpacing);
    f.setForeground(color);
    return f;
}

// Qt's text layout scales a block's vertical margins, line distance and tab stops
// from the screen's resolution to the device's (not its left margin nor fonts,
// which are in points). The factor depends on the screen, so it is measured once
// per document: a margin of 100 set must come out as 100 points.
qreal blockLengthScale(QPaintDevice* device)
{
    QTextDocument probe;
    probe.setDocumentMargin(0);
    probe.documentLayout()->setPaintDevice(device);
    QTextCursor cursor(&probe);
    QTextBlockFormat spaced;
    spaced.setBottomMargin(100);
    cursor.setBlockFormat(spaced);
    cursor.insertText(QStringLiteral("x"));
    cursor.insertBlock(QTextBlockFormat());
    cursor.insertText(QStringLiteral("x"));
    probe.documentLayout()->documentSize();
    const QTextLayout* first = probe.begin().layout();
    const qreal gap = probe.lastBlock().layout()->position().y() - first->lineAt(0).height();
    return gap > 0 ? 100 / gap : 1;
}

struct BlockStyle
{
    qreal scale = 1;

    // Lengths in points; tab stops measured from the frame's left edge, as in the
    // document's design, so an indented paragraph's stops still line up.
    QTextBlockFormat operator()(qreal before, qreal after, const QList<QTextOption::Tab>& tabs = {},
                                qreal lineSpacing = 0, qreal indent = 0) const
    {
        QTextBlockFormat f;
        f.setTopMargin(before * scale);
        f.setBottomMargin(after * scale);
        QList<QTextOption::Tab> scaled;
        for (const auto& tab : tabs)
            scaled.append(QTextOption::Tab((tab.position - indent) * scale, tab.type));
        f.setTabPositions(scaled);
        if (lineSpacing > 0)
            f.setLineHeight(lineSpacing * scale, QTextBlockFormat::LineDistanceHeight);
        f.setLeftMargin(indent);
        return f;
    }
};

// Appends one paragraph; the document's first paragraph already exists.
void paragraph(QTextCursor& cursor, const QTextBlockFormat& block, const QTextCharFormat& chars, const QString& text)
{
    if (cursor.document()->characterCount() <= 1 && cursor.block().text().isEmpty())
        cursor.setBlockFormat(block);
    else
        cursor.insertBlock(block);
    cursor.insertText(text, chars);
}

void heading(QTextCursor& cursor, const BlockStyle& blockFormat, const QString& title, qreal baseSize)
{
    paragraph(cursor, blockFormat(18, 6), charFormat(PdfFonts::sans(baseSize - 1, QFont::DemiBold), Qt::black, 1.0),
              title.toUpper());
}

QString timeText(const QString& timestamp, const QTimeZone& zone)
{
    const auto ms = parseTimestampMs(timestamp, zone);
    if (!ms)
        return timestamp;
    return QLocale::c().toString(QDateTime::fromMSecsSinceEpoch(*ms, zone).time(), QStringLiteral("h:mm AP"));
}

void drawRule(QPainter& painter, qreal y)
{
    painter.setPen(QPen(rule, 0.5));
    painter.drawLine(QPointF(left, y), QPointF(right, y));
}

void drawText(QPainter& painter, const QFont& font, const QColor& color, qreal x, qreal baseline,
              const QString& text, bool alignRight = false)
{
    painter.setFont(font);
    painter.setPen(color);
    if (alignRight)
        x -= QFontMetricsF(font, painter.device()).horizontalAdvance(text);
    painter.drawText(QPointF(x, baseline), text);
}

void drawHeader(QPainter& painter, const QString& rangeLabel, const QString& exported)
{
    QFont title = PdfFonts::sans(18, QFont::Bold);
    title.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
    drawText(painter, title, Qt::black, left, pageHeight - 722, QStringLiteral("Pendro"));
    drawText(painter, PdfFonts::sans(9), gray, left, pageHeight - 708, QStringLiteral("Time tracking export"));
    drawText(painter, PdfFonts::sans(10, QFont::Medium), Qt::black, right, pageHeight - 722, rangeLabel, true);
    drawText(painter, PdfFonts::sans(9), gray, right, pageHeight - 708, exported, true);
    drawRule(painter, pageHeight - 696);
}

void drawFooter(QPainter& painter, int page)
{
    drawRule(painter, pageHeight - 60);
    drawText(painter, PdfFonts::sans(9), gray, left, pageHeight - 46, QStringLiteral("Pendro"));
    drawText(painter, PdfFonts::sans(9), gray, right, pageHeight - 46, QStringLiteral("Page ") + QString::number(page),
             true);
}

struct PlacedLine
{
    QTextBlock block;
    PdfExport::LineBox box;
};

QList<PlacedLine> placedLines(QTextDocument& document)
{
    QList<PlacedLine> lines;
    document.documentLayout()->documentSize(); // lays the whole body out
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* text = block.layout();
        for (int i = 0; i < text->lineCount(); ++i) {
            const QTextLine line = text->lineAt(i);
            const qreal y = text->position().y() + line.y();
            lines.append({block, {y, y + line.height()}});
        }
    }
    return lines;
}

} // namespace

namespace PdfExport {

QList<ProjectSummary> projectSummaries(const QList<ExportFormats::Resolved>& rows, const QList<TagModel>& tags)
{
    const auto tagsById = ExportFormats::byId(tags);
    QList<ProjectSummary> groups;
    QHash<QString, qsizetype> groupOf;
    QList<QHash<QString, qsizetype>> taskOf;
    for (const auto& row : rows) {
        if (!row.task)
            continue;
        const QString key = row.task->tagId.value_or(untaggedKey);
        auto g = groupOf.constFind(key);
        if (g == groupOf.cend()) {
            g = groupOf.insert(key, groups.size());
            groups.append({key == untaggedKey ? nullptr : tagsById.value(key, nullptr), {}, 0});
            taskOf.append(QHash<QString, qsizetype>());
        }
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
            return a.totalMs != b.totalMs ? a.totalMs > b.totalMs : a.task->title < b.task->title;
        });
    std::stable_sort(groups.begin(), groups.end(), [](const ProjectSummary& a, const ProjectSummary& b) {
        if (bool(a.project) != bool(b.project))
            return bool(a.project);
        if (a.totalMs != b.totalMs)
            return a.totalMs > b.totalMs;
        return a.project && b.project && a.project->name < b.project->name;
    });
    return groups;
}

QString truncateToWidth(const QString& text, qreal maxWidth, const QFont& font, QPaintDevice* device)
{
    if (maxWidth <= 0)
        return {};
    const QFontMetricsF metrics(font, device);
    if (metrics.horizontalAdvance(text) <= maxWidth)
        return text;
    const QString ellipsis = QStringLiteral("\u2026");
    const qreal available = maxWidth - metrics.horizontalAdvance(ellipsis);
    if (available <= 0)
        return ellipsis;

    // Ends of the user-perceived characters, in UTF-16 units.
    QList<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() > 0)
        ends.append(finder.position());
    qsizetype lo = 0;
    qsizetype hi = ends.size();
    while (lo < hi) {
        const qsizetype mid = (lo + hi + 1) / 2;
        if (metrics.horizontalAdvance(text.left(ends[mid - 1])) <= available)
            lo = mid;
        else
            hi = mid - 1;
    }
    QString head = lo ? text.left(ends[lo - 1]) : QString();
    qsizetype first = 0;
    qsizetype last = head.size();
    while (first < last && (head[first] == u' ' || head[first] == u'\t'))
        ++first;
    while (last > first && (head[last - 1] == u' ' || head[last - 1] == u'\t'))
        --last;
    return head.mid(first, last - first) + ellipsis;
}

void buildBody(QTextDocument& document, const QList<ExportFormats::Resolved>& rows, const QList<TagModel>& tags,
               const QTimeZone& zone, QPaintDevice* device)
{
    document.setDocumentMargin(0);
    document.documentLayout()->setPaintDevice(device);
    document.setTextWidth(frameWidth);
    document.setUndoRedoEnabled(false);
    const BlockStyle blockFormat{blockLengthScale(device)};
    QTextCursor cursor(&document);
    cursor.beginEditBlock();

    qint64 total = 0;
    for (const auto& row : rows)
        total += row.durationMs;
    const qsizetype count = rows.size();
    paragraph(cursor, blockFormat(0, 14), charFormat(PdfFonts::sans(14, QFont::DemiBold)),
              formatDuration(total) + QStringLiteral(" total  \u00b7  ") + QString::number(count)
                  + (count == 1 ? QStringLiteral(" entry") : QStringLiteral(" entries")));

    heading(cursor, blockFormat, QStringLiteral("Entries"), 12);
    const QFont mono = PdfFonts::mono(10);
    if (rows.isEmpty()) {
        paragraph(cursor, QTextBlockFormat(), charFormat(mono, gray), QStringLiteral("No entries in this range."));
    } else {
        const QList<QTextOption::Tab> tabs = {{70, QTextOption::LeftTab},
                                              {280, QTextOption::LeftTab},
                                              {340, QTextOption::LeftTab},
                                              {500, QTextOption::RightTab}};
        paragraph(cursor, blockFormat(0, 4, tabs, 3), charFormat(PdfFonts::sans(8, QFont::DemiBold), gray, 0.6),
                  QStringLiteral("DATE\tTASK\tSTART\tEND\tDURATION"));
        const QTextBlockFormat line = blockFormat(0, 0, tabs, 3);
        const QTextCharFormat lineChars = charFormat(mono);
        const QChar tab = u'\t';
        for (const auto& row : rows) {
            const QString title = row.task ? row.task->title : QStringLiteral("Unknown");
            paragraph(cursor, line, lineChars,
                      row.day + tab + truncateToWidth(title, 204, mono, device) + tab
                          + timeText(row.entry->startedAt, zone) + tab + timeText(row.endedAtIso, zone) + tab
                          + formatDuration(row.durationMs));
        }
        paragraph(cursor, blockFormat(6, 0, tabs, 3), charFormat(PdfFonts::mono(10, QFont::DemiBold)),
                  QStringLiteral("\t\t\tTotal\t") + formatDuration(total));
    }

    const auto groups = projectSummaries(rows, tags);
    if (!groups.isEmpty()) {
        heading(cursor, blockFormat, QStringLiteral("Projects"), 12);
        const QFont groupFont = PdfFonts::sans(11, QFont::DemiBold);
        const QList<QTextOption::Tab> taskTabs = {{410, QTextOption::RightTab}, {500, QTextOption::RightTab}};
        for (qsizetype i = 0; i < groups.size(); ++i) {
            const auto& group = groups[i];
            const QString name = group.project ? group.project->name : QStringLiteral("Untagged");
            paragraph(cursor, blockFormat(i == 0 ? 0 : 10, 4, {{500, QTextOption::RightTab}}),
                      charFormat(groupFont),
                      truncateToWidth(name, 400, groupFont, device) + u'\t' + formatDuration(group.totalMs));
            const qsizetype n = group.tasks.size();
            paragraph(cursor, blockFormat(0, 4), charFormat(PdfFonts::sans(9), gray),
                      QString::number(n) + (n == 1 ? QStringLiteral(" task") : QStringLiteral(" tasks")));
            for (const auto& summary : group.tasks)
                paragraph(cursor, blockFormat(0, 0, taskTabs, 3, 14), charFormat(mono),
                          truncateToWidth(summary.task->title, 386, mono, device) + u'\t'
                              + QString::number(summary.entryCount) + u'\t' + formatDuration(summary.totalMs));
        }
    }
    cursor.endEditBlock();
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
        if (j == i)
            ++j;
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

    QByteArray bytes;
    bytes.reserve(64 * 1024 + rows.size() * 160); // the writer appends in small pieces
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return {};
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(),
                                     QPageLayout::Point));
    writer.setCreator(QStringLiteral("Pendro"));
    writer.setTitle(QStringLiteral("Pendro Export, ") + rangeLabel);

    QTextDocument body;
    PdfExport::buildBody(body, rows, tags, zone, &writer);
    const QString exported = QStringLiteral("Exported ")
        + QLocale().toString(now.toTimeZone(zone), QStringLiteral("MMM d, yyyy 'at' h:mm AP"));

    const QList<PlacedLine> lines = placedLines(body);
    QList<PdfExport::LineBox> boxes;
    boxes.reserve(lines.size());
    for (const auto& line : lines)
        boxes.append(line.box);
    const QList<qsizetype> starts = PdfExport::pageStarts(boxes, frameHeight);

    QPainter painter;
    if (!painter.begin(&writer))
        return {};
    qsizetype lineIndex = 0;
    for (qsizetype page = 0; page < starts.size(); ++page) {
        if (page > 0 && !writer.newPage())
            return {};
        drawHeader(painter, rangeLabel, exported);
        const qsizetype end = page + 1 < starts.size() ? starts[page + 1] : lines.size();
        if (lineIndex < end) {
            const qreal y0 = lines[lineIndex].box.top;
            const qreal y1 = std::min(lines[end - 1].box.bottom, y0 + frameHeight);
            painter.save();
            painter.translate(left, frameTop - y0);
            const QRectF clip(0, y0, frameWidth, y1 - y0);
            painter.setClipRect(clip);
            QTextBlock drawn;
            for (; lineIndex < end; ++lineIndex) {
                const QTextBlock& block = lines[lineIndex].block;
                if (block == drawn)
                    continue;
                drawn = block;
                block.layout()->draw(&painter, QPointF(0, 0), {}, clip);
            }
            painter.restore();
        }
        drawFooter(painter, int(page + 1));
    }
    if (!painter.end())
        return {};
    buffer.close();
    return bytes;
}
