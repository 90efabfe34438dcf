/*
 * Follows the modifier keys through an event filter on the application object. Each press or
 * release updates a table keyed by scan code, and held() folds that table into one set of
 * modifiers. The changed signal goes out only when this set differs, so listeners read held()
 * again on each signal.
 */
#include "platform/desktop/LocalModifierMonitor.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace {

std::optional<HotkeySource::Modifier> modifierOf(int key)
{
    switch (key) {
    case Qt::Key_Control:
        return HotkeySource::Control;
    case Qt::Key_Alt:
    case Qt::Key_Meta:
        return HotkeySource::Alt;
    case Qt::Key_Shift:
        return HotkeySource::Shift;
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return HotkeySource::Super;
    default:
        return std::nullopt;
    }
}

} // namespace

void LocalModifierMonitor::install()
{
    // Without an application object nothing is marked as installed, so a later call can still
    // succeed.
    if (m_installed || !QCoreApplication::instance())
        return;
    QCoreApplication::instance()->installEventFilter(this);
    m_installed = true;
}

void LocalModifierMonitor::remove()
{
    if (m_installed && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    // What was held is dropped without a changed signal.
    m_installed = false;
    m_keys.clear();
}

HotkeySource::Modifiers LocalModifierMonitor::held() const
{
    HotkeySource::Modifiers held;
    for (const HotkeySource::Modifier m : m_keys)
        held |= m;
    return held;
}

bool LocalModifierMonitor::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto* key = static_cast<const QKeyEvent*>(event);
        const auto modifier = modifierOf(key->key());
        if (!modifier || key->isAutoRepeat())
            break;
        // Comparing the sets rather than the keys keeps a second Shift quiet: with left Shift
        // down, pressing the right one leaves the set at Shift.
        const HotkeySource::Modifiers before = held();
        if (event->type() == QEvent::KeyPress)
            m_keys.insert(key->nativeScanCode(), *modifier);
        else
            m_keys.remove(key->nativeScanCode());
        if (held() != before)
            Q_EMIT changed();
        break;
    }
    case QEvent::ApplicationDeactivate:
        if (!m_keys.isEmpty()) {
            m_keys.clear();
            Q_EMIT changed();
        }
        break;
    default:
        break;
    }
    // The base class returns false, so the event goes on to its receiver.
    return QObject::eventFilter(watched, event);
}
