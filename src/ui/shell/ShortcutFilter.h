#pragma once

#include "ShortcutRules.h"

#include <QObject>

#include <functional>

// The application-wide key hook of the main window's shortcuts: it sees every key
// press as it reaches a window, before the focused item, and swallows the presses
// its handler takes. Dialogs, popups and tool windows (the floating voice panel)
// get their keys untouched, and so does a window while a modal dialog is shown in
// it (a `ModalMark`). Installed on the application while it lives.
class ShortcutFilter : public QObject
{
    Q_OBJECT
public:
    // The handler answers true when it took the press.
    using Handler = std::function<bool(const ShortcutAction&)>;

    explicit ShortcutFilter(Handler handler, QObject* parent = nullptr);
    ~ShortcutFilter() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Handler m_handler;
};
