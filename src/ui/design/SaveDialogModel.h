#pragma once

#include "platform/FileChooser.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The app's own save dialog, for a desktop with no file chooser of its own: the
// window shows it (`SaveDialog`) while a question is open. It lists the folders
// and the files of the offered type in one folder, takes a name, asks before
// replacing a file, and answers with the chosen path. It opens in the folder of
// the last save, else in Documents, else in the home folder.
class SaveDialogModel : public QObject, public FileChooser
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made once by the app")
    Q_PROPERTY(bool asking READ asking NOTIFY askingChanged)
    Q_PROPERTY(QString title READ title NOTIFY askingChanged)
    Q_PROPERTY(QString typeLabel READ typeLabel NOTIFY askingChanged)
    Q_PROPERTY(QString folder READ folder WRITE setFolder NOTIFY folderChanged)
    Q_PROPERTY(bool canGoUp READ canGoUp NOTIFY folderChanged)
    // The folder's entries: { name, folder }; folders first, each part by name.
    Q_PROPERTY(QVariantList entries READ entries NOTIFY folderChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    // The file a save would replace, while the dialog asks whether to; else empty.
    Q_PROPERTY(QString replacing READ replacing NOTIFY replacingChanged)

public:
    explicit SaveDialogModel(QObject* parent = nullptr);

    QCoro::Task<FileChoice> chooseSaveFile(SaveFileQuestion question) override;

    bool asking() const { return m_asking; }
    QString title() const { return m_question.title; }
    QString typeLabel() const;
    QString folder() const { return m_folder; }
    void setFolder(const QString& folder);
    bool canGoUp() const;
    QVariantList entries() const { return m_entries; }
    QString name() const { return m_name; }
    void setName(const QString& name);
    QString replacing() const { return m_replacing; }

    Q_INVOKABLE void enter(const QString& folderName);
    Q_INVOKABLE void up();
    // Saves under the name typed: a folder's name opens that folder, an existing
    // file is asked about first; the type's extension is added when missing.
    Q_INVOKABLE void save();
    Q_INVOKABLE void replace();
    Q_INVOKABLE void keep();
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void askingChanged();
    void folderChanged();
    void nameChanged();
    void replacingChanged();
    // The question has its answer.
    void answered();

private:
    QString startFolder() const;
    QString withExtension(const QString& name) const;
    void setReplacing(const QString& name);
    void finish(FileChoice choice);

    bool m_asking = false;
    SaveFileQuestion m_question;
    QString m_folder;
    QString m_lastFolder;
    QVariantList m_entries;
    QString m_name;
    QString m_replacing;
    QString m_replacingPath;
    FileChoice m_choice;
};
