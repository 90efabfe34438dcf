#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QtGlobal>

// A kind of file a save dialog offers: its name, its file-name pattern and its
// media type ("PDF", "*.pdf", "application/pdf").
struct FileType
{
    QString name;
    QString pattern;
    QString mimeType;

    friend bool operator==(const FileType&, const FileType&) = default;
};

// Where should one file go.
struct SaveFileQuestion
{
    QString title;
    QString proposedName;
    FileType type;
    // The native window the question belongs to (on X11 its window id); 0: none.
    quintptr window = 0;
};

struct FileChoice
{
    enum class Kind { Chosen, Cancelled, Unavailable };
    Kind kind = Kind::Cancelled;
    QString path; // when chosen: a local file

    friend bool operator==(const FileChoice&, const FileChoice&) = default;
};

// Asks the user where to save a file, without blocking: the answer comes when the
// user gives it. `Unavailable` is no answer of the user's: nobody could be asked
// (no file chooser on the desktop), and another chooser may be tried.
class FileChooser
{
public:
    virtual ~FileChooser() = default;
    virtual QCoro::Task<FileChoice> chooseSaveFile(SaveFileQuestion question) = 0;
};
