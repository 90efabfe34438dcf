#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// One entry of the tray item's menu. A click on an action reports its `action`
// text, which names what the entry showed (so a stale menu acts on what it said).
struct TrayMenuItem
{
    enum class Kind { Action, Separator, Submenu };

    Kind kind = Kind::Action;
    QString text;
    QString action; // empty: nothing happens when chosen
    bool enabled = true;
    QStringList shortcut;         // modifier names then the key, e.g. {"Control", "Shift", "S"}
    QList<TrayMenuItem> children; // a submenu's entries

    friend bool operator==(const TrayMenuItem& a, const TrayMenuItem& b);
};

// What the item shows: a themed icon name with pictures of it for hosts that do not
// know the name, its title, tooltip and the text beside the icon.
struct TrayLook
{
    QString iconName;
    QList<QImage> icons;
    QString title;
    QString toolTipTitle;
    QString toolTipText;
    QString label;

    friend bool operator==(const TrayLook&, const TrayLook&) = default;
};

// The app's item in the desktop's tray (notification area), with its menu.
class TrayItem : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isShown() const = 0;
    // Whether the desktop has a host that shows tray items: without one a shown
    // item waits unseen. True until known otherwise.
    bool hostPresent() const { return m_hostPresent; }
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void setLook(const TrayLook& look) = 0;
    virtual void setMenu(const QList<TrayMenuItem>& menu) = 0;

Q_SIGNALS:
    // The host is about to open the menu: a handler may call setMenu before it does.
    void menuAboutToShow();
    void triggered(const QString& action);
    // The item itself was clicked (hosts that do not open the menu on a click).
    void activated();
    void hostPresentChanged();

protected:
    void setHostPresent(bool present);

private:
    bool m_hostPresent = true;
};
