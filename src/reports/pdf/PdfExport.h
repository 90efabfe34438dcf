#pragma once

#include "reports/ExportFormats.h"
#include "store/Records.h"

#include <QByteArray>
#include <QDateTime>
#include <QFont>
#include <QTimeZone>

class QPaintDevice;
class QTextDocument;

// The PDF export: US-Letter pages at 72 units to the inch, a header and footer on
// each, and one flowing body (summary, entries table, projects) laid out page
// after page. Needs a QGuiApplication (fonts). Empty bytes when it could not be
// drawn.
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

// The body as one document, `device` giving the metrics.
void buildBody(QTextDocument& document, const QList<ExportFormats::Resolved>& rows, const QList<TagModel>& tags,
               const QTimeZone& zone, QPaintDevice* device);

struct LineBox
{
    qreal top = 0;
    qreal bottom = 0;
};

// The first line of every page, for lines laid out top to bottom in a frame
// `frameHeight` high. A page always takes at least one line, so a line taller than
// the frame still gets a page and nothing after it is lost.
QList<qsizetype> pageStarts(const QList<LineBox>& lines, qreal frameHeight);

} // namespace PdfExport
