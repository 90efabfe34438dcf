#pragma once

#include "platform/FileChooser.h"

#include <QObject>

#include <functional>

class QWindow;

// Where the app asks for a file's place: the desktop's file chooser, as the dialog
// of the window that asks; where the desktop has none that answers, the window's
// own save dialog.
class WindowFileChooser final : public QObject, public FileChooser
{
    Q_OBJECT
public:
    // `desktop` may be null (no file chooser on this desktop).
    WindowFileChooser(FileChooser* desktop, FileChooser& own, std::function<QWindow*()> window,
                      QObject* parent = nullptr);

    QCoro::Task<FileChoice> chooseSaveFile(SaveFileQuestion question) override;

private:
    FileChooser* m_desktop;
    FileChooser& m_own;
    std::function<QWindow*()> m_window;
};
