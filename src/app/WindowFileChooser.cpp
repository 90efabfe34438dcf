/*
 * Asks the desktop's chooser for a save place first and falls back to the app's own when that is
 * absent or unavailable.
 */
#include "WindowFileChooser.h"

#include <QPointer>
#include <QWindow>

WindowFileChooser::WindowFileChooser(FileChooser* desktop, FileChooser& own, std::function<QWindow*()> window,
                                     QObject* parent)
    : QObject(parent), m_desktop(desktop), m_own(own), m_window(std::move(window))
{
}

QCoro::Task<FileChoice> WindowFileChooser::chooseSaveFile(SaveFileQuestion question)
{
    const QWindow* window = m_window ? m_window() : nullptr;
    // winId() would create a native window where none exists yet, hence the handle check.
    if (window && window->handle())
        question.window = window->winId();
    // m_own is reached through this object, which may be destroyed during the wait.
    const QPointer<WindowFileChooser> self(this);
    if (m_desktop) {
        FileChoice choice = co_await m_desktop->chooseSaveFile(question);
        if (!self || choice.kind != FileChoice::Kind::Unavailable)
            co_return choice;
    }
    co_return co_await m_own.chooseSaveFile(std::move(question));
}
