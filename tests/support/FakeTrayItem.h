#pragma once

#include "platform/desktop/TrayItem.h"

// A tray that keeps what it was given; a test plays the host by emitting the
// item's signals (`menuAboutToShow`, `triggered`).
class FakeTrayItem final : public TrayItem
{
public:
    bool isShown() const override { return shown; }
    void show() override { shown = true; }
    void hide() override { shown = false; }
    void setLook(const TrayLook& newLook) override { look = newLook; }
    void setMenu(const QList<TrayMenuItem>& newMenu) override { menu = newMenu; }
    // The desktop's panel comes or goes.
    void setHost(bool present) { setHostPresent(present); }

    // The entry of the menu with this action, at any depth; none when absent.
    const TrayMenuItem* entry(const QString& action) const { return find(menu, action); }

    bool shown = false;
    TrayLook look;
    QList<TrayMenuItem> menu;

private:
    static const TrayMenuItem* find(const QList<TrayMenuItem>& items, const QString& action)
    {
        for (const TrayMenuItem& item : items) {
            if (item.action == action)
                return &item;
            if (const TrayMenuItem* inner = find(item.children, action))
                return inner;
        }
        return nullptr;
    }
};
