/*
 * Builds the tray's title and menu from the values passed in, keeping no state of its own. menu()
 * puts together the running task, the submenu of other open tasks and the fixed entries, using
 * small helpers that fill in a TrayMenuItem. A chosen entry is known only by its action string, so
 * the prefixes in the header must match what the receiver of the choice parses.
 */
#include "MenuBarModel.h"

#include "store/TaskPicks.h"
#include "store/TextUnits.h"

#include <algorithm>

namespace MenuBarModel {

namespace {

constexpr qint64 msPerMinute = 60'000;
constexpr qsizetype titleLimit = 28;

// Whole minutes, rounded down: 3,900,000 ms is 65 minutes and gives "1h 5m", while 59,999 ms gives
// "0m".
QString durationText(qint64 totalMs)
{
    const qint64 minutes = totalMs < 0 ? 0 : totalMs / msPerMinute;
    if (minutes >= 60)
        return QStringLiteral("%1h %2m").arg(minutes / 60).arg(minutes % 60);
    return QStringLiteral("%1m").arg(minutes);
}

QString taskText(const QString& title)
{
    if (TextUnits::characterCount(title) <= titleLimit)
        return title;
    // One character is given up for the ellipsis, so the result never exceeds the limit. Trimming
    // keeps a cut that falls after a word from leaving a space before the "…".
    return TextUnits::trimmedWhitespace(TextUnits::firstCharacters(title, titleLimit - 1)) + u'…';
}

// A disabled entry with an empty action: it shows text and cannot be chosen.
TrayMenuItem label(const QString& text)
{
    return {TrayMenuItem::Kind::Action, text, {}, false, {}, {}};
}

TrayMenuItem action(const QString& text, const QString& action, QStringList shortcut = {}, bool enabled = true)
{
    return {TrayMenuItem::Kind::Action, text, action, enabled, std::move(shortcut), {}};
}

TrayMenuItem separator()
{
    return {TrayMenuItem::Kind::Separator, {}, {}, true, {}, {}};
}

} // namespace

QString menuBarTitle(qint64 totalMs, const QString& title)
{
    return durationText(totalMs) + QStringLiteral("  ") + taskText(title);
}

QList<TrayMenuItem> menu(const std::optional<TaskModel>& running, const QList<TaskModel>& tasks,
                         bool canCheckForUpdates, const QTimeZone& zone)
{
    QList<TrayMenuItem> items;
    if (running) {
        items.append(label(running->title));
        // For a task with id "42" the action is "stop:42".
        items.append(action(QStringLiteral("Stop"), stopAction + running->id,
                            {QStringLiteral("Control"), QStringLiteral("Shift"), QStringLiteral("S")}));
        items.append(action(QStringLiteral("Mark done"), doneAction + running->id,
                            {QStringLiteral("Control"), QStringLiteral("Shift"), QStringLiteral("D")}));
    } else {
        items.append(label(QStringLiteral("Nothing running")));
    }
    items.append(separator());

    QList<TaskModel> others;
    for (const TaskModel& task : tasks) {
        // The running task is left out by its own isActive flag, not by comparing ids with
        // `running`.
        if (task.status == u"open" && !task.isActive)
            others.append(task);
    }
    // The stable sort keeps tasks that compare equal in the order they came in, so they do not
    // swap places between two builds of the menu.
    std::stable_sort(others.begin(), others.end(),
                     [&zone](const TaskModel& a, const TaskModel& b) { return updatedLater(a, b, zone); });
    if (others.isEmpty()) {
        items.append(label(QStringLiteral("No other open tasks")));
    } else {
        TrayMenuItem switchTo{TrayMenuItem::Kind::Submenu, QStringLiteral("Switch to"), {}, true, {}, {}};
        // QList::first needs a count no larger than the list, hence the minimum: 3 tasks list 3, 9
        // tasks list 8.
        for (const TaskModel& task : others.first(std::min(others.size(), switchLimit)))
            switchTo.children.append(action(task.title, switchAction + task.id));
        items.append(switchTo);
    }
    items.append(separator());

    items.append(action(QStringLiteral("Open Pendro"), openAction));
    items.append(action(QStringLiteral("Check for Updates…"), updatesAction, {}, canCheckForUpdates));
    items.append(action(QStringLiteral("Quit Pendro"), quitAction, {QStringLiteral("Control"), QStringLiteral("Q")}));
    return items;
}

} // namespace MenuBarModel
