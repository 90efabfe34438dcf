#pragma once

#include "ShortcutRules.h"
#include "SidebarSection.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

class AppStore;
class Clock;
class NotificationCenter;
class ShellServices;
class ShortcutFilter;
class TokenStore;

// The main content: the page chosen in the sidebar, the "screen_view" of every page
// shown, the launch pull at the first appearance, the keyboard shortcuts while it
// is on screen, and the sign-in page when the session expires. One is made each
// time the window's root becomes the main content.
class ContentViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the root model")
    Q_PROPERTY(QString selectedSection READ selectedSectionName WRITE selectSectionByName NOTIFY selectedSectionChanged)
    // Whether the latest change of page is to be animated (the shortcuts and
    // navigation requests are; a session expiry and Ctrl+K are not).
    Q_PROPERTY(bool selectionAnimated READ selectionAnimated NOTIFY selectedSectionChanged)
public:
    struct Dependencies
    {
        AppStore* store = nullptr;
        Clock* clock = nullptr;
        TokenStore* tokens = nullptr;
        NotificationCenter* notifications = nullptr;
    };

    // `services` records each page shown and runs the launch pull.
    ContentViewModel(Dependencies deps, ShellServices& services, QObject* parent = nullptr);
    ~ContentViewModel() override;

    // On screen: "screen_view" of the page shown, the launch pull the first time
    // (with a session), the shortcuts. Off screen: the shortcuts go.
    void appear();
    void disappear();
    bool isShortcutHookInstalled() const { return m_shortcuts != nullptr; }

    SidebarSection selectedSection() const { return m_section; }
    QString selectedSectionName() const { return rawValue(m_section); }
    bool selectionAnimated() const { return m_animated; }
    // A change of page records its "screen_view"; choosing the page shown changes nothing.
    void select(SidebarSection section, bool animated = true);
    Q_INVOKABLE void selectSectionByName(const QString& raw);
    // A request to show a page ("pendroNavigateTo"): taken only when `object` is a
    // section value; false otherwise.
    Q_INVOKABLE bool navigateTo(const QVariant& object);

    // Carries out one shortcut; false when it is not the main window's to take.
    bool handleShortcut(const ShortcutAction& action);

Q_SIGNALS:
    void selectedSectionChanged();
    // A page was chosen by its shortcut: the keyboard goes on into its first control.
    void focusPageRequested();

private:
    void recordScreenView();
    void onNotification(const QString& name, const QVariant& object);

    Dependencies m_deps;
    ShellServices& m_services;
    SidebarSection m_section = SidebarSection::Home;
    bool m_animated = false;
    bool m_didInitialLoad = false;
    std::unique_ptr<ShortcutFilter> m_shortcuts;
};
