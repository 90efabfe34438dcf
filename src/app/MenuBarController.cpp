/*
 * Keeps the tray item in step with the running task and carries out what the user picks in its
 * menu. install() wires the signals once and ends in applyEnabled(), which draws the title and
 * menu before it shows the item. Changes of the store's records come through queued connections,
 * so the title and menu are worked out from the event loop, not in the middle of the change. A
 * picked entry comes back to trigger() as a string, in some cases a prefix followed by a task id.
 */
#include "MenuBarController.h"

#include "platform/Clock.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "store/AppStore.h"
#include "store/TaskLifecycle.h"
#include "store/TimeTick.h"
#include "store/ViewedDays.h"
#include "ui/day/DayRows.h"
#include "ui/design/ImagePainter.h"
#include "ui/design/SymbolPath.h"
#include "ui/design/SymbolTable.h"
#include "ui/shell/MenuBarModel.h"
#include "ui/shell/Updater.h"

#include <QFileInfo>
#include <QPainter>

namespace {

// Pictures of a symbol for hosts that do not know its name, in a grey that reads
// on light and dark panels alike.
QList<QImage> iconPictures(const QString& symbol)
{
    const SymbolPath shape = SymbolPath::fromFile(SymbolTable::fileFor(symbol));
    QList<QImage> pictures;
    // Without a shape the list stays empty, and the look carries the icon's name alone.
    if (shape.isNull())
        return pictures;
    for (int size : {16, 22, 32, 48}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage's pixels are uninitialised, so they are cleared before anything is painted
        // over them.
        image.fill(Qt::transparent);
        {
            ImagePainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            // Points are translated first, then scaled: the view box's corner moves to the origin
            // and its sides stretch to the picture's. A 24 by 24 box in a 48 pixel picture is
            // scaled by 2.
            painter.scale(size / shape.viewBox.width(), size / shape.viewBox.height());
            painter.translate(-shape.viewBox.topLeft());
            for (const SymbolPath::Part& part : shape.parts) {
                painter.setOpacity(part.opacity);
                painter.fillPath(part.path, QColor(0x9a, 0x9a, 0x9a));
            }
        }
        pictures.append(image);
    }
    return pictures;
}

// The themed name of a symbol's icon ("media-record-symbolic").
QString iconName(const QString& symbol)
{
    return QFileInfo(SymbolTable::fileFor(symbol)).completeBaseName();
}

bool storedEnabled(const UserDefaults& defaults)
{
    const auto stored = defaults.value(SettingsKeys::menuBarEnabled);
    return !stored || stored->kind != UserDefaults::Kind::Bool || stored->bytes == "1";
}

} // namespace

MenuBarController::MenuBarController(Dependencies deps, QObject* parent) : QObject(parent), m_deps(std::move(deps)) {}

void MenuBarController::install()
{
    // Without a tray m_installed stays false, so applyEnabled(), refreshTitle() and rebuildMenu()
    // return before they would use the null pointer.
    if (m_installed || !m_deps.tray)
        return;
    m_installed = true;
    StoreRecords* records = &m_deps.store->records();
    connect(records, &StoreRecords::activeTaskChanged, this, &MenuBarController::refreshTitle, Qt::QueuedConnection);
    connect(m_deps.tick, &TimeTick::nowChanged, this, &MenuBarController::refreshTitle, Qt::QueuedConnection);
    connect(m_deps.defaults, &UserDefaults::changed, this, [this](const QString& key) {
        if (key != SettingsKeys::menuBarEnabled)
            return;
        m_enabled = storedEnabled(*m_deps.defaults);
        applyEnabled();
    });
    m_enabled = storedEnabled(*m_deps.defaults);
    connect(records, &StoreRecords::tasksChanged, this, &MenuBarController::rebuildMenu, Qt::QueuedConnection);
    connect(records, &StoreRecords::activeTaskChanged, this, &MenuBarController::rebuildMenu, Qt::QueuedConnection);
    connect(m_deps.updater, &Updater::canCheckForUpdatesChanged, this, &MenuBarController::rebuildMenu);
    // Not queued, unlike the store's signals: on the same thread the rebuild is done before the
    // emit returns, while the host is still waiting to open the menu.
    connect(m_deps.tray, &TrayItem::menuAboutToShow, this, &MenuBarController::rebuildMenu);
    connect(m_deps.tray, &TrayItem::triggered, this, &MenuBarController::trigger);
    connect(m_deps.tray, &TrayItem::activated, this, [this] {
        if (m_deps.openMainWindow)
            m_deps.openMainWindow();
    });
    applyEnabled();
}

void MenuBarController::applyEnabled()
{
    TrayItem* tray = m_deps.tray;
    if (!m_installed || isEnabled() == tray->isShown())
        return;
    if (!isEnabled()) {
        // A minute timer still pending needs no cancelling here: the next refresh finds the item
        // disabled and either cancels it or, if the timer itself caused the refresh, sets no
        // other.
        tray->hide();
        return;
    }
    // The key of a drawn state is never empty, so clearing it makes the refresh below set the look
    // even when the text has not changed.
    m_lastTitle.clear();
    refreshTitle();
    rebuildMenu();
    tray->show();
}

void MenuBarController::refreshTitle()
{
    if (!m_installed)
        return;
    const std::optional<TaskModel>& running = m_deps.store->activeTask();
    const QDateTime now = m_deps.clock->now();
    const qint64 totalMs =
        running ? DayRows::shownTotalMs(running->id, m_deps.store->days().dateEntries(), now, m_deps.clock->timeZone())
                : 0;
    const QString text = running ? MenuBarModel::menuBarTitle(totalMs, running->title) : QString();
    // The shared clock stops while no window shows seconds: the title keeps its own
    // beat, once a minute, only while it shows a running total. A refresh within
    // the same minute keeps the beat it has.
    const bool beats = running && isEnabled();
    // Time left until the total's next whole minute. A total of 125,000 ms is 5,000 ms into its
    // minute, so the wait is 55,000 ms; an exact minute waits the full 60,000, and a negative
    // total counts as zero.
    const qint64 untilNextMinute = 60'000 - std::max<qint64>(totalMs, 0) % 60'000;
    const QDateTime due = beats ? now.addMSecs(untilNextMinute) : QDateTime();
    // The total and the clock advance together, so within a minute the due time comes out the same
    // and the timer stays. Another task or an edited total moves it; with no beat wanted it is a
    // null date, which differs too, so the timer is cancelled.
    if (m_minuteTimer && due != m_minuteDue) {
        m_deps.clock->cancel(m_minuteTimer);
        m_minuteTimer = 0;
    }
    if (beats && !m_minuteTimer) {
        m_minuteDue = due;
        m_minuteTimer = m_deps.clock->schedule(std::chrono::milliseconds(untilNextMinute), this, [this] {
            // The timer has fired, so its id is dropped first; otherwise the refresh would take it
            // for one still pending.
            m_minuteTimer = 0;
            refreshTitle();
        });
    }
    const QString symbol = running ? runningSymbol : idleSymbol;
    const QString key = symbol + u'|' + text;
    if (key == m_lastTitle)
        return;
    m_lastTitle = key;

    // Painted at the first draw and kept for the life of the process, since the symbols are fixed.
    static const QList<QImage> runningIcons = iconPictures(runningSymbol);
    static const QList<QImage> idleIcons = iconPictures(idleSymbol);
    TrayLook look;
    look.iconName = iconName(symbol);
    look.icons = running ? runningIcons : idleIcons;
    look.title = running ? text : QStringLiteral("Pendro");
    look.toolTipTitle = QStringLiteral("Pendro");
    look.toolTipText = running ? text : QStringLiteral("Nothing running");
    look.label = text;
    m_deps.tray->setLook(look);
}

void MenuBarController::rebuildMenu()
{
    if (!m_installed)
        return;
    m_deps.tray->setMenu(MenuBarModel::menu(m_deps.store->activeTask(), m_deps.store->tasks(),
                                            m_deps.updater->canCheckForUpdates(), m_deps.clock->timeZone()));
}

void MenuBarController::trigger(const QString& action)
{
    using namespace MenuBarModel;
    AppStore& store = *m_deps.store;
    // Tasks can change while a menu is open, so stop and done act only if the entry's task is
    // still the running one; a stale entry does nothing.
    const auto runningIs = [&store](const QString& id) { return store.activeTask() && store.activeTask()->id == id; };
    if (action.startsWith(stopAction)) {
        if (const QString id = action.mid(stopAction.size()); runningIs(id))
            store.lifecycle().stopActive(id);
    } else if (action.startsWith(doneAction)) {
        if (const QString id = action.mid(doneAction.size()); runningIs(id))
            store.lifecycle().completeTask(id);
    } else if (action.startsWith(switchAction)) {
        const QString id = action.mid(switchAction.size());
        const QList<TaskModel>& tasks = store.tasks();
        // The task must still be listed, open and not active: one deleted, finished or started
        // since the menu was built is left alone.
        const bool stillOther = std::any_of(tasks.cbegin(), tasks.cend(), [&id](const TaskModel& task) {
            return task.id == id && task.status == u"open" && !task.isActive;
        });
        if (stillOther)
            store.lifecycle().switchTo(id);
    } else if (action == openAction) {
        if (m_deps.openMainWindow)
            m_deps.openMainWindow();
    } else if (action == updatesAction) {
        m_deps.updater->checkForUpdates();
    } else if (action == quitAction) {
        if (m_deps.quit)
            m_deps.quit();
    }
}
