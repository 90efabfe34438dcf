/*
 * Turns a report into the bytes of a CSV, JSON or PDF file and saves them where the user chooses.
 * The free functions supply the wording and naming: the extension, the dialog's file type and a
 * proposed name with a slug of the filtered project. The exporter holds one builder per format,
 * runs it before any question is asked, then waits for the dialog and writes the result. A build
 * that fails therefore ends the export without a dialog.
 */
#include "reports/ReportExport.h"

#include "reports/ExportFormats.h"
#include "reports/ReportData.h"

#include <QPointer>
#include <QSaveFile>

namespace {

// The reason is appended as it comes, so it brings its own full stop: "Couldn't save the PDF file:
// the document could not be drawn."
QString failure(ExportFormat format, const QString& reason)
{
    return QStringLiteral("Couldn't save the ") + exportExtension(format).toUpper() + QStringLiteral(" file: ")
           + reason;
}

// What a builder's answer means: a PDF that could not be drawn comes back empty,
// a JSON document that could not be written as "{}" (no real export is that small).
bool isMade(ExportFormat format, const QByteArray& data)
{
    if (data.isEmpty())
        return false;
    // Trimming first means "{}" followed by a newline counts as not made too.
    return !(format == ExportFormat::Json && data.trimmed() == "{}");
}

} // namespace

QString exportExtension(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Csv: return QStringLiteral("csv");
    case ExportFormat::Json: return QStringLiteral("json");
    case ExportFormat::Pdf: return QStringLiteral("pdf");
    }
    return {};
}

FileType exportFileType(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Csv:
        return {QStringLiteral("Comma-separated values"), QStringLiteral("*.csv"), QStringLiteral("text/csv")};
    case ExportFormat::Json:
        return {QStringLiteral("JSON"), QStringLiteral("*.json"), QStringLiteral("application/json")};
    case ExportFormat::Pdf: return {QStringLiteral("PDF"), QStringLiteral("*.pdf"), QStringLiteral("application/pdf")};
    }
    return {};
}

// "Café 2.0" becomes "café-2-0-": the space and the dot each end a piece, and the last piece is
// added after the loop. The closing "-" separates the slug from the start date that
// proposedExportName puts right behind it.
QString filterFileSlug(const std::optional<QString>& selectedProjectId, const QHash<QString, TagModel>& tagsById)
{
    if (!selectedProjectId)
        return {};
    QString name;
    if (*selectedProjectId == untaggedKey)
        name = QStringLiteral("untagged");
    else if (const auto tag = tagsById.constFind(*selectedProjectId); tag != tagsById.cend())
        name = tag->name;

    QStringList pieces;
    QString piece;
    const QString lower = name.toLower();
    for (qsizetype i = 0; i < lower.size();) {
        // A surrogate pair is read as one code point and skipped as two units, so letters beyond
        // U+FFFF stay in the name. A lone surrogate is no letter and only ends a piece.
        const char32_t c = lower.at(i).isHighSurrogate() && i + 1 < lower.size()
                               ? QChar::surrogateToUcs4(lower.at(i), lower.at(i + 1))
                               : lower.at(i).unicode();
        const qsizetype width = c > 0xFFFF ? 2 : 1;
        if (QChar::isLetterOrNumber(c) || QChar::isMark(c)) {
            piece += lower.mid(i, width);
        } else if (!piece.isEmpty()) {
            pieces << piece;
            piece.clear();
        }
        i += width;
    }
    if (!piece.isEmpty())
        pieces << piece;
    return pieces.isEmpty() ? QString() : pieces.join(QLatin1Char('-')) + QLatin1Char('-');
}

QString proposedExportName(const QString& slug, const QString& from, const QString& to, ExportFormat format)
{
    return QStringLiteral("pendro-") + slug + from + QLatin1Char('_') + to + QLatin1Char('.') + exportExtension(format);
}

ReportExporter::ReportExporter(FileChooser& files, ExportBuilder pdfBuilder, QObject* parent)
    : QObject(parent), m_files(files)
{
    // The format's enum value is the index into m_builders, so a new format needs a larger array
    // as well as an entry here.
    m_builders[int(ExportFormat::Csv)] = [](const ExportRequest& r) {
        return buildCSV(r.entries, r.tasks, r.tags, r.now, r.zone);
    };
    m_builders[int(ExportFormat::Json)] = [](const ExportRequest& r) {
        return buildJSON(r.entries, r.tasks, r.tags, r.from, r.to, r.now, r.zone);
    };
    m_builders[int(ExportFormat::Pdf)] = std::move(pdfBuilder);
}

void ReportExporter::setBuilder(ExportFormat format, ExportBuilder builder)
{
    m_builders[int(format)] = std::move(builder);
}

QCoro::Task<ExportOutcome> ReportExporter::exportReport(ExportFormat format, ExportRequest request)
{
    // A second call during an open dialog gets Cancelled, not Failed, so it carries no error text.
    // The flag is set only just before the dialog, so the failure return below has nothing to
    // reset.
    if (m_asking)
        co_return ExportOutcome{ExportOutcome::Kind::Cancelled, {}, {}};
    const ExportBuilder& build = m_builders[int(format)];
    // An empty std::function would throw when called; a format without a builder gives empty bytes
    // instead and ends as Failed.
    const QByteArray data = build ? build(request) : QByteArray();
    if (!isMade(format, data))
        co_return ExportOutcome{ExportOutcome::Kind::Failed,
                                failure(format, format == ExportFormat::Pdf
                                                    ? QStringLiteral("the document could not be drawn.")
                                                    : QStringLiteral("the data could not be written.")),
                                {}};

    QHash<QString, TagModel> tagsById;
    for (const TagModel& tag : request.tags)
        tagsById.insert(tag.id, tag);
    SaveFileQuestion question;
    question.title = QStringLiteral("Export Report");
    question.proposedName =
        proposedExportName(filterFileSlug(request.selectedProjectId, tagsById), request.from, request.to, format);
    question.type = exportFileType(format);
    // The exporter can be destroyed while the dialog is open. After the co_await its members are
    // reached only through this pointer; data, format and request belong to the coroutine and
    // survive.
    const QPointer<ReportExporter> self(this);
    m_asking = true;
    const FileChoice choice = co_await m_files.chooseSaveFile(std::move(question));
    if (self)
        self->m_asking = false;
    if (choice.kind == FileChoice::Kind::Unavailable)
        co_return ExportOutcome{
            ExportOutcome::Kind::Failed, failure(format, QStringLiteral("no save dialog could be opened.")), {}};
    if (choice.kind == FileChoice::Kind::Cancelled || choice.path.isEmpty())
        co_return ExportOutcome{ExportOutcome::Kind::Cancelled, {}, {}};

    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failure
    // on the way leaves an earlier file untouched. A short write counts as a failure too.
    QSaveFile file(choice.path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        // Taken before cancelWriting(), which can set an error of its own over the real reason.
        const QString reason = file.errorString();
        file.cancelWriting();
        co_return ExportOutcome{ExportOutcome::Kind::Failed, failure(format, reason), {}};
    }
    co_return ExportOutcome{ExportOutcome::Kind::Saved, {}, choice.path};
}
