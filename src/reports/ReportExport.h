#pragma once

#include "platform/FileChooser.h"
#include "store/Records.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QTimeZone>

#include <functional>
#include <optional>

enum class ExportFormat { Csv, Json, Pdf };

QString exportExtension(ExportFormat format); // "csv", "json", "pdf"
// What the save dialog offers for the format: its name, pattern and media type.
FileType exportFileType(ExportFormat format);

// The project part of an export's file name: the project's name in lower case,
// its runs of letters, marks and digits joined by "-", then "-"; empty for all
// projects, for a project id no tag has, and for a name without such characters.
QString filterFileSlug(const std::optional<QString>& selectedProjectId, const QHash<QString, TagModel>& tagsById);

// "pendro-<slug><from>_<to>.<ext>"
QString proposedExportName(const QString& slug, const QString& from, const QString& to, ExportFormat format);

// What an export writes: the report's entries (already filtered) with the store's
// tasks and projects, for the period on screen.
struct ExportRequest
{
    QList<TimeEntry> entries;
    QList<TaskModel> tasks;
    QList<TagModel> tags;
    QString from;
    QString to;
    std::optional<QString> selectedProjectId;
    QDateTime now;
    QTimeZone zone;
};

// The bytes of one file; empty when it could not be made.
using ExportBuilder = std::function<QByteArray(const ExportRequest&)>;

struct ExportOutcome
{
    enum class Kind { Saved, Cancelled, Failed };
    Kind kind = Kind::Cancelled;
    QString error; // for Failed: "Couldn't save the CSV file: …"
    QString path;  // for Saved
};

// Builds a report's file, asks where to put it and writes it whole: a file that
// could not be made or written is reported, never announced as saved, and an
// earlier file at that place stays as it was. One question at a time: an export
// asked for while the user still chooses a place for another is not started.
// The file is written once the user chose, also when the page that asked is gone.
class ReportExporter : public QObject
{
    Q_OBJECT
public:
    ReportExporter(FileChooser& files, ExportBuilder pdfBuilder, QObject* parent = nullptr);

    QCoro::Task<ExportOutcome> exportReport(ExportFormat format, ExportRequest request);
    bool asking() const { return m_asking; }

    // The CSV and JSON builders are the plain ones unless replaced (tests).
    void setBuilder(ExportFormat format, ExportBuilder builder);

private:
    FileChooser& m_files;
    ExportBuilder m_builders[3];
    bool m_asking = false;
};
