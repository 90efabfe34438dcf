#include "platform/desktop/ModifierKeyFilter.h"

#include "platform/desktop/ModifierKeys.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace {

// Left and right keys share a key code but not a scan code; synthetic events
// carry no scan code, so the key code stands in.
quint64 physicalKey(const QKeyEvent& event)
{
    return event.nativeScanCode() ? (quint64(1) << 32) | event.nativeScanCode() : quint64(quint32(event.key()));
}

} // namespace

ModifierKeyFilter::~ModifierKeyFilter()
{
    remove();
}

void ModifierKeyFilter::install()
{
    if (m_installed || !QCoreApplication::instance())
        return;
    QCoreApplication::instance()->installEventFilter(this);
    m_installed = true;
}

void ModifierKeyFilter::remove()
{
    if (m_installed && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    m_installed = false;
    m_keys.clear();
}

HotkeySource::Modifiers ModifierKeyFilter::held() const
{
    HotkeySource::Modifiers held;
    for (const HotkeySource::Modifier m : m_keys)
        held |= m;
    return held;
}

void ModifierKeyFilter::releaseAll()
{
    if (m_keys.isEmpty())
        return;
    m_keys.clear();
    Q_EMIT heldChanged({});
}

bool ModifierKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        // an application filter sees a key event once per receiver on its way up:
        // keeping and dropping keys by physical key makes the repeats change nothing
        const auto* key = static_cast<const QKeyEvent*>(event);
        const auto modifier = modifierOf(*key);
        if (!modifier || key->isAutoRepeat())
            break;
        const HotkeySource::Modifiers before = held();
        if (event->type() == QEvent::KeyPress)
            m_keys.insert(physicalKey(*key), *modifier);
        else
            m_keys.remove(physicalKey(*key));
        if (held() != before)
            Q_EMIT heldChanged(held());
        break;
    }
    case QEvent::ApplicationDeactivate: releaseAll(); break;
    case QEvent::WindowDeactivate:
        if (watched->isWindowType())
            releaseAll();
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}
