/*
 * Holds the current sidebar section and turns calls from QML, posted notifications and keyboard
 * shortcuts into changes of it. They all end in select(), which stores the section, signals the
 * change, logs the screen view and queues the release of the page left behind. appear() and
 * disappear() bracket the time on screen, and the application-wide key filter exists only between
 * them. The task shortcuts leave the section alone and act on the store's lifecycle.
 */
#include "ContentViewModel.h"

#include "ShellServices.h"
#include "ShortcutFilter.h"
#include "net/TokenStore.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "store/AppStore.h"
#include "store/TaskLifecycle.h"
#include "store/TaskPicks.h"
#include "store/ViewedDays.h"

#include <QTimer>

ContentViewModel::ContentViewModel(Dependencies deps, ShellServices& services, QObject* parent)
    : QObject(parent), m_deps(std::move(deps)), m_services(services)
{
    if (m_deps.notifications)
        connect(m_deps.notifications, &NotificationCenter::posted, this, &ContentViewModel::onNotification);
}

ContentViewModel::~ContentViewModel() = default;

void ContentViewModel::appear()
{
    recordScreenView();
    // The flag is set whether or not a token is found, so later appearances of this object never
    // pull.
    if (!m_didInitialLoad) {
        m_didInitialLoad = true;
        if (m_deps.tokens && m_deps.tokens->currentAuthToken())
            m_services.launchPull();
    }
    // A repeated appear() keeps the filter already installed, so a press is not handled twice. The
    // filter is owned here, so the captured pointer cannot outlive this object.
    if (!m_shortcuts)
        m_shortcuts = std::make_unique<ShortcutFilter>([this](const ShortcutAction& a) { return handleShortcut(a); });
}

void ContentViewModel::disappear()
{
    m_shortcuts.reset();
}

void ContentViewModel::select(SidebarSection section, bool animated)
{
    if (section == m_section)
        return;
    m_section = section;
    // Set before the signal, because both properties share it and QML reads them again while it is
    // being emitted.
    m_animated = animated;
    Q_EMIT selectedSectionChanged();
    recordScreenView();
    // A turn after the page left is deleted (its deletion is already queued), so
    // that the deletion and the collection, each several ms, are not one turn.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // With this object as the context of both calls, Qt drops whichever is still queued if
            // the model is destroyed first.
            QMetaObject::invokeMethod(
                this, [this] { m_services.releaseLeftPage(); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void ContentViewModel::selectSectionByName(const QString& raw)
{
    if (const auto section = sidebarSectionFrom(raw))
        select(*section);
}

bool ContentViewModel::navigateTo(const QVariant& object)
{
    const auto section = sidebarSectionFrom(object);
    if (!section)
        return false;
    select(*section);
    return true;
}

void ContentViewModel::recordScreenView()
{
    m_services.logEvent(QStringLiteral("screen_view"), {{QStringLiteral("page"), rawValue(m_section)}});
}

void ContentViewModel::onNotification(const QString& name, const QVariant& object)
{
    if (name == QLatin1String(NotificationCenter::SessionExpired))
        select(SidebarSection::SignIn, false);
    else if (name == QLatin1String(NotificationCenter::NavigateTo))
        navigateTo(object);
}

bool ContentViewModel::handleShortcut(const ShortcutAction& action)
{
    using Kind = ShortcutAction::Kind;
    AppStore* store = m_deps.store;
    const QTimeZone zone = m_deps.clock ? m_deps.clock->timeZone() : QTimeZone::systemTimeZone();
    switch (action.kind) {
    case Kind::PassThrough: return false;
    case Kind::FocusInput:
        select(SidebarSection::Home, false);
        // A turn later, once the home page and its input exist.
        QTimer::singleShot(0, this, [this] {
            if (m_deps.notifications)
                m_deps.notifications->post(QString::fromLatin1(NotificationCenter::FocusInput));
        });
        return true;
    case Kind::SelectSection:
        // shortcutFor yields 1 to 5, so Ctrl+1 picks index 0. Another caller must keep the number
        // within the list.
        select(numberedSections.at(action.number - 1));
        Q_EMIT focusPageRequested();
        return true;
    case Kind::StopOrResume:
        // Answering true without a store still swallows the press, so it does not reach the
        // focused item.
        if (!store)
            return true;
        // A running task is stopped; only when none runs is the last paused open one resumed. With
        // neither, the press is taken and nothing changes.
        if (const auto& active = store->activeTask())
            store->lifecycle().stopActive(active->id);
        else if (const auto paused = lastPausedOpenTask(store->tasks(), zone))
            store->lifecycle().switchTo(paused->id);
        return true;
    case Kind::CompleteActive:
        if (store && store->activeTask())
            store->lifecycle().completeTask(store->activeTask()->id);
        return true;
    case Kind::NextOpenTask:
        if (!store)
            return true;
        if (const auto next = nextOpenTask(store->days().tasksToShow(), store->tasks(), zone))
            store->lifecycle().switchTo(next->id);
        return true;
    }
    return false;
}
