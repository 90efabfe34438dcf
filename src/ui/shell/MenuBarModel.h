#pragma once

#include "platform/desktop/TrayItem.h"
#include "store/Records.h"

#include <QList>
#include <QString>
#include <QTimeZone>

#include <optional>

// What the tray item shows, as pure functions of the store's state.
namespace MenuBarModel {

// The actions of the menu's entries. Those about a task carry its id after the
// colon, so a choice acts on the task the menu showed.
inline const QString stopAction = QStringLiteral("stop:");
inline const QString doneAction = QStringLiteral("done:");
inline const QString switchAction = QStringLiteral("switch:");
inline const QString openAction = QStringLiteral("open");
inline const QString updatesAction = QStringLiteral("updates");
inline const QString quitAction = QStringLiteral("quit");

// How many other open tasks "Switch to" lists.
constexpr qsizetype switchLimit = 8;

// "1h 5m  Title": the task's total in whole minutes (hours from 60 on; 0m when
// negative), two spaces, and the title cut to 27 characters as the user sees them
// (spaces and tabs trimmed) and "…" when it has more than 28.
QString menuBarTitle(qint64 totalMs, const QString& title);

// The menu: the running task with Stop and Mark done (or "Nothing running"), the
// other open tasks most recently updated first (`updatedAt` by instant), opening
// the window, the update check and Quit.
QList<TrayMenuItem> menu(const std::optional<TaskModel>& running, const QList<TaskModel>& tasks,
                         bool canCheckForUpdates, const QTimeZone& zone);

} // namespace MenuBarModel
