/*
 * Answers a save question through a coroutine: chooseSaveFile() fills the fields the dialog shows,
 * then waits for answered(). The dialog's calls end in finish(), which stores the choice in
 * m_choice before the signal that lets the coroutine return it. Listing a folder or changing the
 * name withdraws a pending question about replacing a file.
 */
#include "ui/design/SaveDialogModel.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

SaveDialogModel::SaveDialogModel(QObject* parent) : QObject(parent) {}

QCoro::Task<FileChoice> SaveDialogModel::chooseSaveFile(SaveFileQuestion question)
{
    // A second question is cancelled at once, since it would overwrite the fields and the choice
    // the first is still waiting on.
    if (m_asking)
        co_return FileChoice{FileChoice::Kind::Cancelled, {}};
    // Stored before setFolder(), which filters the files by this question's pattern.
    m_question = std::move(question);
    m_choice = {};
    setReplacing({});
    setFolder(startFolder());
    setName(m_question.proposedName);
    // Raised only when the fields are filled: askingChanged also announces the title and the type
    // label.
    m_asking = true;
    Q_EMIT askingChanged();
    // The model may be destroyed during the wait; its members, m_choice among them, are then not
    // touched.
    const QPointer<SaveDialogModel> self(this);
    co_await qCoro(this, &SaveDialogModel::answered);
    if (!self)
        co_return FileChoice{FileChoice::Kind::Cancelled, {}};
    co_return m_choice;
}

QString SaveDialogModel::typeLabel() const
{
    return m_question.type.name + QStringLiteral(" (") + m_question.type.pattern + QLatin1Char(')');
}

QString SaveDialogModel::startFolder() const
{
    // The folder of the last save may have been removed since.
    if (!m_lastFolder.isEmpty() && QFileInfo(m_lastFolder).isDir())
        return m_lastFolder;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

void SaveDialogModel::setFolder(const QString& folder)
{
    m_folder = QDir::cleanPath(QDir(folder).absolutePath());
    m_entries.clear();
    const QDir dir(m_folder);
    const auto sorting = QDir::Name | QDir::IgnoreCase | QDir::LocaleAware;
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, sorting))
        m_entries.append(QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("folder"), true}});
    for (const QString& name : dir.entryList({m_question.type.pattern}, QDir::Files, sorting))
        m_entries.append(QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("folder"), false}});
    setReplacing({});
    Q_EMIT folderChanged();
}

bool SaveDialogModel::canGoUp() const
{
    return !QDir(m_folder).isRoot();
}

void SaveDialogModel::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    setReplacing({});
    Q_EMIT nameChanged();
}

void SaveDialogModel::setReplacing(const QString& name)
{
    if (name == m_replacing)
        return;
    m_replacing = name;
    Q_EMIT replacingChanged();
}

void SaveDialogModel::enter(const QString& folderName)
{
    setFolder(QDir(m_folder).filePath(folderName));
}

void SaveDialogModel::up()
{
    QDir dir(m_folder);
    if (dir.cdUp())
        setFolder(dir.path());
}

QString SaveDialogModel::withExtension(const QString& name) const
{
    // For "*.png" this is ".png": "photo" becomes "photo.png", while "photo.PNG" stays as it is. A
    // lone dot adds nothing.
    const QString extension = m_question.type.pattern.mid(m_question.type.pattern.lastIndexOf(u'.'));
    if (extension.size() < 2 || name.endsWith(extension, Qt::CaseInsensitive))
        return name;
    return name + extension;
}

void SaveDialogModel::save()
{
    if (!m_asking)
        return;
    const QString typed = m_name.trimmed();
    if (typed.isEmpty())
        return;
    // An absolute path typed as the name is taken as it stands, not under m_folder.
    const QString target = QDir(m_folder).absoluteFilePath(typed);
    // Tested before the extension is added, so that "Photos" opens the folder of that name; ".."
    // goes up the same way.
    if (QFileInfo(target).isDir()) {
        setFolder(target);
        setName(QString());
        return;
    }
    const QFileInfo file(withExtension(target));
    if (file.exists()) {
        // The path is not cleared when the question is withdrawn: replace() goes by m_replacing,
        // which gets a name only here, together with its path.
        m_replacingPath = file.absoluteFilePath();
        setReplacing(file.fileName());
        return;
    }
    finish({FileChoice::Kind::Chosen, file.absoluteFilePath()});
}

void SaveDialogModel::replace()
{
    if (m_asking && !m_replacing.isEmpty())
        finish({FileChoice::Kind::Chosen, m_replacingPath});
}

void SaveDialogModel::keep()
{
    setReplacing({});
}

void SaveDialogModel::cancel()
{
    if (m_asking)
        finish({FileChoice::Kind::Cancelled, {}});
}

void SaveDialogModel::finish(FileChoice choice)
{
    // A cancelled question leaves the folder for the next one as it was.
    if (choice.kind == FileChoice::Kind::Chosen)
        m_lastFolder = QFileInfo(choice.path).absolutePath();
    m_choice = std::move(choice);
    m_asking = false;
    setReplacing({});
    Q_EMIT askingChanged();
    // Comes last, so that whoever waits finds the choice stored and the model ready for another
    // question.
    Q_EMIT answered();
}
