/*
 * Compares tray menu entries in depth, submenus included, and signals a change of host presence
 * only when the value differs.
 */
#include "TrayItem.h"

#include <algorithm>

bool operator==(const TrayMenuItem& a, const TrayMenuItem& b)
{
    return a.kind == b.kind && a.text == b.text && a.action == b.action && a.enabled == b.enabled
           && a.shortcut == b.shortcut
           && std::equal(a.children.cbegin(), a.children.cend(), b.children.cbegin(), b.children.cend());
}

void TrayItem::setHostPresent(bool present)
{
    if (m_hostPresent == present)
        return;
    // Stored first, so handlers calling hostPresent read the new value.
    m_hostPresent = present;
    Q_EMIT hostPresentChanged();
}
