#include "ShortcutFilter.h"

#include "ui/design/ModalMark.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

namespace {

// Windows whose keys are their own: a dialog or sheet over the main window, a
// popup, a tool window, or one that never takes the focus (the voice panel).
bool keepsItsKeys(const QWindow& window)
{
    switch (window.type()) {
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Drawer:
    case Qt::Popup:
    case Qt::Tool:
    case Qt::ToolTip:
    case Qt::SplashScreen: return true;
    default: return window.flags().testFlag(Qt::WindowDoesNotAcceptFocus);
    }
}

} // namespace

ShortcutFilter::ShortcutFilter(Handler handler, QObject* parent) : QObject(parent), m_handler(std::move(handler))
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

ShortcutFilter::~ShortcutFilter()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool ShortcutFilter::eventFilter(QObject* watched, QEvent* event)
{
    // The window gets each press first and then hands it to its focused item: only
    // the window's copy counts, so a press is looked at once.
    if (event->type() != QEvent::KeyPress || !watched->isWindowType())
        return false;
    const auto* window = static_cast<QWindow*>(watched);
    if (keepsItsKeys(*window) || ModalMark::shownIn(window))
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const ShortcutAction action = shortcutFor(key->modifiers(), charactersOf(key->key(), key->text()));
    if (action.kind == ShortcutAction::Kind::PassThrough)
        return false;
    return m_handler && m_handler(action);
}
