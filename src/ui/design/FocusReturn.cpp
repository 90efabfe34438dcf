#include "ui/design/FocusReturn.h"

#include <QQuickWindow>

#include <utility>

namespace {

bool canTake(const QQuickWindow* window, const QQuickItem* item)
{
    return window && item && item->window() == window && item->isVisible() && item->isEnabled();
}

// To the first of the two that can take the keyboard.
void give(const QQuickWindow* window, QQuickItem* opener, QQuickItem* fallback)
{
    if (QQuickItem* target = canTake(window, opener) ? opener : canTake(window, fallback) ? fallback : nullptr)
        target->forceActiveFocus(Qt::PopupFocusReason);
}

} // namespace

FocusReturn::~FocusReturn()
{
    if (!m_open || !m_window)
        return;
    // Gone while open (its loader let it go): the keyboard went with it. Given back
    // once the deletion is over, unless a control has it by then.
    QMetaObject::invokeMethod(
        m_window,
        [window = m_window, opener = m_opener, fallback = m_fallback] {
            if (keyboardNowhere(window))
                give(window, opener, fallback);
        },
        Qt::QueuedConnection);
}

void FocusReturn::setPopup(QObject* popup)
{
    if (m_popup == popup)
        return;
    if (m_popup)
        disconnect(m_popup, nullptr, this, nullptr);
    m_popup = popup;
    if (m_popup) {
        // a Templates type, with no public header: its signals by name
        connect(m_popup, SIGNAL(aboutToShow()), this, SLOT(opening()));
        connect(m_popup, SIGNAL(aboutToHide()), this, SLOT(closing()));
        connect(m_popup, SIGNAL(closed()), this, SLOT(closed()));
    }
    Q_EMIT popupChanged();
}

void FocusReturn::setFallback(QQuickItem* fallback)
{
    if (m_fallback == fallback)
        return;
    m_fallback = fallback;
    Q_EMIT fallbackChanged();
}

bool FocusReturn::keyboardNowhere(const QQuickWindow* window)
{
    const QQuickItem* focus = window ? window->activeFocusItem() : nullptr;
    // A scope that is no control itself, with the keyboard and nothing in it to give
    // it to: where Qt leaves it when the control that had it goes (the window's
    // content item, a list).
    return !focus || (focus->flags().testFlag(QQuickItem::ItemIsFocusScope) && !focus->activeFocusOnTab())
           || focus->inherits("QQuickOverlay");
}

QQuickItem* FocusReturn::popupItem() const
{
    auto* content = m_popup ? m_popup->property("contentItem").value<QQuickItem*>() : nullptr;
    return content && content->parentItem() ? content->parentItem() : content;
}

void FocusReturn::opening()
{
    // before the popup takes the keyboard
    QQuickItem* item = popupItem();
    m_window = item ? item->window() : nullptr;
    m_open = true;
    QQuickItem* opener = keyboardNowhere(m_window) ? nullptr : m_window->activeFocusItem();
    if (opener && item->isAncestorOf(opener))
        opener = nullptr;
    auto* control = m_popup->property("parent").value<QQuickItem*>();
    if (control && control->activeFocusOnTab() && !(opener && (opener == control || control->isAncestorOf(opener))))
        opener = control;
    m_opener = opener;
}

void FocusReturn::closing()
{
    // A popup closed because its parent goes (the window is torn down) has nothing
    // to give back, and the window's focus item may already be gone.
    if (!m_popup->property("parent").value<QQuickItem*>()) {
        m_due = false;
        return;
    }
    // Qt has taken the keyboard out of the popup by now; a control outside it that
    // has it took it on purpose.
    const QQuickItem* item = popupItem();
    const QQuickItem* focus = m_window ? m_window->activeFocusItem() : nullptr;
    m_due = keyboardNowhere(m_window) || (item && (focus == item || item->isAncestorOf(focus)));
}

void FocusReturn::closed()
{
    // Closed because its parent went: the popup goes too, and gives the keyboard
    // back as it goes (once the deletion is over).
    if (!m_popup->property("parent").value<QQuickItem*>())
        return;
    m_open = false;
    if (std::exchange(m_due, false))
        give(m_window, m_opener, m_fallback);
}
