/*
 * Checks how MenuBarModel turns plain task values into the menu bar's title and the rows of its
 * menu. The functions are called without a model object, and every input, the time zone included,
 * is passed in, so no window or event loop takes part. The menu tests first compare the texts of
 * the rows in order, then read single rows by their index in that same order, so a row added to
 * the menu shifts the indexes below it.
 */
#include "ui/shell/MenuBarModel.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// In milliseconds, the unit of totalMs: 125 * minute is 7,500,000 and must read "2h 5m".
constexpr qint64 minute = 60'000;

struct TitleCase
{
    const char* name;
    qint64 totalMs;
    QString title;
    QString expected;
};

// The title is made from the id, so "Task a" in an expected list means the task with id "a".
TaskModel task(const QString& id, const QString& updatedAt, const QString& status = u"open"_s, bool active = false)
{
    TaskModel t;
    t.id = id;
    t.title = u"Task "_s + id;
    t.status = status;
    t.isActive = active;
    t.updatedAt = updatedAt;
    return t;
}

// A submenu gives only its own text here; its children need a call of their own.
QStringList texts(const QList<TrayMenuItem>& items)
{
    QStringList out;
    for (const TrayMenuItem& item : items)
        out.append(item.kind == TrayMenuItem::Kind::Separator ? u"-"_s : item.text);
    return out;
}

} // namespace

TEST(MenuBarModel, TitleShowsWholeMinutesAndCutsLongTitlesAsSeen)
{
    const QString t28 = u"abcdefghijklmnopqrstuvwxyz12"_s;             // 28 characters
    const QString spaceAt27 = u"abcdefghijklmnopqrstuvwxyz 12"_s;      // 29, the 27th a space
    // Cutting keeps 27 characters and adds the ellipsis, but a space left at the end goes too, so
    // this one ends as 26 letters and the ellipsis.
    const QString emoji = u"👩‍👩‍👧‍👦"_s.repeated(29); // 29 family emoji (7 code points each)
    const QString combining = u"e\u0301"_s.repeated(28);               // 28 é as a letter and a mark
    // Seconds are dropped, not rounded, and a negative time counts as zero. Length is counted in
    // characters as seen: 28 letters with marks are 56 code units and still fit whole.
    const TitleCase cases[] = {
        {"zero", 0, u"Write"_s, u"0m  Write"_s},
        {"negative", -5 * minute, u"Write"_s, u"0m  Write"_s},
        {"59m59s", 59 * minute + 59'000, u"Write"_s, u"59m  Write"_s},
        {"60m", 60 * minute, u"Write"_s, u"1h 0m  Write"_s},
        {"125m", 125 * minute, u"Write"_s, u"2h 5m  Write"_s},
        {"28 whole", 42 * minute, t28, u"42m  "_s + t28},
        {"29 cut", 0, t28 + u"3"_s, u"0m  abcdefghijklmnopqrstuvwxyz1…"_s},
        {"27th space dropped", 0, spaceAt27, u"0m  abcdefghijklmnopqrstuvwxyz…"_s},
        {"emoji as seen", 0, emoji, u"0m  "_s + u"👩‍👩‍👧‍👦"_s.repeated(27) + u"…"_s},
        {"combining marks as seen", 0, combining, u"0m  "_s + combining},
        {"combining marks cut", 0, combining + u"x"_s, u"0m  "_s + u"e\u0301"_s.repeated(27) + u"…"_s},
    };
    for (const TitleCase& c : cases)
        EXPECT_EQ(MenuBarModel::menuBarTitle(c.totalMs, c.title), c.expected) << c.name;
}

TEST(MenuBarModel, MenuWithATaskRunning)
{
    const TaskModel running = task(u"r"_s, u"2024-05-02T10:00:00Z"_s, u"open"_s, true);
    // The running task is in the list as well, yet must not be offered under "Switch to".
    const QList<TrayMenuItem> items =
        MenuBarModel::menu(running, {running, task(u"a"_s, u"2024-05-01T10:00:00Z"_s)}, true, QTimeZone::utc());
    EXPECT_EQ(texts(items), (QStringList{u"Task r"_s, u"Stop"_s, u"Mark done"_s, u"-"_s, u"Switch to"_s, u"-"_s,
                                         u"Open Pendro"_s, u"Check for Updates…"_s, u"Quit Pendro"_s}));
    EXPECT_FALSE(items[0].enabled);
    EXPECT_EQ(items[1].action, u"stop:r"_s);
    EXPECT_EQ(items[1].shortcut, (QStringList{u"Control"_s, u"Shift"_s, u"S"_s}));
    EXPECT_EQ(items[2].action, u"done:r"_s);
    EXPECT_EQ(items[2].shortcut, (QStringList{u"Control"_s, u"Shift"_s, u"D"_s}));
    EXPECT_EQ(items[4].kind, TrayMenuItem::Kind::Submenu);
    EXPECT_EQ(texts(items[4].children), QStringList{u"Task a"_s});
    EXPECT_TRUE(items[6].shortcut.isEmpty());
    EXPECT_TRUE(items[7].enabled);
    EXPECT_EQ(items[8].shortcut, (QStringList{u"Control"_s, u"Q"_s}));
}

TEST(MenuBarModel, NothingRunningNoOtherTasksAndNoUpdateCheck)
{
    // A finished task is no target to switch to, so a disabled row stands where the submenu would
    // be.
    const QList<TrayMenuItem> items =
        MenuBarModel::menu(std::nullopt, {task(u"d"_s, u"2024-05-01T10:00:00Z"_s, u"done"_s)}, false, QTimeZone::utc());
    EXPECT_EQ(texts(items), (QStringList{u"Nothing running"_s, u"-"_s, u"No other open tasks"_s, u"-"_s,
                                         u"Open Pendro"_s, u"Check for Updates…"_s, u"Quit Pendro"_s}));
    EXPECT_FALSE(items[0].enabled);
    EXPECT_FALSE(items[2].enabled);
    EXPECT_FALSE(items[5].enabled);
}

TEST(MenuBarModel, SwitchToListsTheEightLatestUpdatedByInstant)
{
    // Ten open tasks in mixed notations: as text "…:09+02:00" sorts after
    // "…:08.5Z", but it is the earlier instant.
    QList<TaskModel> tasks;
    // Task i is updated at second i, so "7" is the newest of these.
    for (int i = 0; i < 8; ++i)
        tasks.append(task(QString::number(i), u"2024-05-01T10:00:0%1Z"_s.arg(i)));
    tasks.append(task(u"offset"_s, u"2024-05-01T10:00:09+02:00"_s));  // 08:00:09Z: the oldest
    tasks.append(task(u"fraction"_s, u"2024-05-01T10:00:08.500Z"_s)); // the newest
    tasks.append(task(u"tie"_s, u"2024-05-01T10:00:07Z"_s));          // ties with "7", after it in store order
    const QList<TrayMenuItem> items = MenuBarModel::menu(std::nullopt, tasks, true, QTimeZone::utc());
    const TrayMenuItem& switchTo = items[2];
    ASSERT_EQ(switchTo.text, u"Switch to"_s);
    // Newest first, with equal instants in list order. The limit of eight leaves out "1", "0" and
    // "offset"; sorted as text, "offset" would come first.
    EXPECT_EQ(texts(switchTo.children), (QStringList{u"Task fraction"_s, u"Task 7"_s, u"Task tie"_s, u"Task 6"_s,
                                                     u"Task 5"_s, u"Task 4"_s, u"Task 3"_s, u"Task 2"_s}));
    EXPECT_EQ(switchTo.children[0].action, u"switch:fraction"_s);
}
