#pragma once

#include "reports/ExportFormats.h"
#include "store/Records.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QTimeZone>

class QPaintDevice;

// The PDF export: US-Letter pages at 72 units to the inch, a header and footer on
// each, and one flowing body (summary, entries table, projects) of single lines
// drawn page after page. Needs a QGuiApplication (fonts). Empty bytes when it
// could not be drawn.
QByteArray buildPDF(const QList<TimeEntry>& entries, const QList<TaskModel>& tasks, const QList<TagModel>& tags,
                    const QString& from, const QString& to, const QDateTime& now, const QTimeZone& zone);

namespace PdfExport {

struct TaskSummary
{
    const TaskModel* task = nullptr;
    qint64 totalMs = 0;
    qint64 entryCount = 0;
};

struct ProjectSummary
{
    const TagModel* project = nullptr; // none for untagged work and for a project no tag has
    QList<TaskSummary> tasks;
    qint64 totalMs = 0;
};

// Work per project and task; rows without a task are left out. Projects that
// exist come first, then by total, largest first.
QList<ProjectSummary> projectSummaries(const QList<ExportFormats::Resolved>& rows, const QList<TagModel>& tags);

// The text cut at a character boundary and ended with "…" so that it fits
// `maxWidth` points in `font` on `device`.
QString truncateToWidth(const QString& text, qreal maxWidth, const QFont& font, QPaintDevice* device);

// A text of a body line, `x` points from the frame's left edge: where it starts,
// or where it ends when `alignRight`.
struct Cell
{
    QString text;
    qreal x = 0;
    bool alignRight = false;
};

// One look of body lines: its face and colour, and its line's height.
struct LineStyle
{
    QFont font;
    QColor color;
    qreal ascent = 0;
    qreal height = 0; // ascent, descent and the line gap
};

// One line of the body, with the space kept above and below it.
struct BodyLine
{
    int style = 0; // index into `Body::styles`
    qreal before = 0;
    qreal after = 0;
    QList<Cell> cells;
};

struct Body
{
    QList<LineStyle> styles;
    QList<BodyLine> lines;
};

// The body's lines, `device` giving the metrics. Every text is cut to its column.
Body buildBody(const QList<ExportFormats::Resolved>& rows, const QList<TagModel>& tags, const QTimeZone& zone,
               QPaintDevice* device);

struct LineBox
{
    qreal top = 0;
    qreal bottom = 0;
};

// Where each line of the body stands, top to bottom, from the body's top.
QList<LineBox> lineBoxes(const Body& body);

// The first line of every page, for lines laid out top to bottom in a frame
// `frameHeight` high. A page always takes at least one line, so a line taller than
// the frame still gets a page and nothing after it is lost.
QList<qsizetype> pageStarts(const QList<LineBox>& lines, qreal frameHeight);

} // namespace PdfExport
