// A newcomer's first session with the real app, start to quit, as a person does it:
// the keyboard only, reading what the window shows.
#include "Road.h"

#include "platform/SettingsKeys.h"
#include "platform/SqliteUserDefaults.h"
#include "store/AppStore.h"
#include "store/SyncOutbox.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUuid>

#include <csignal>

namespace {

const QString firstTitle = QStringLiteral("Write the quarterly report");
const QString secondTitle = QStringLiteral("Review pull requests");

QString idOfTitle(const QJsonArray& tasks, const QString& title)
{
    for (const QJsonValue& t : tasks)
        if (t[QStringLiteral("title")].toString() == title)
            return t[QStringLiteral("id")].toString();
    return QString();
}

QSet<QString> idsOf(const QJsonArray& rows)
{
    QSet<QString> ids;
    for (const QJsonValue& row : rows)
        ids.insert(row[QStringLiteral("id")].toString());
    return ids;
}

QSet<QString> idsOf(const QList<QJsonObject>& rows)
{
    QSet<QString> ids;
    for (const QJsonObject& row : rows)
        ids.insert(row.value(QStringLiteral("id")).toString());
    return ids;
}

// In the order they happened (timestamps in UTC with milliseconds sort as text).
QList<QJsonObject> sortedBy(const QJsonArray& rows, const QString& field)
{
    QList<QJsonObject> out;
    for (const QJsonValue& row : rows)
        out.append(row.toObject());
    std::stable_sort(out.begin(), out.end(), [&](const QJsonObject& a, const QJsonObject& b) {
        return a.value(field).toString() < b.value(field).toString();
    });
    return out;
}

// An earlier build ran here and left ten product events unsent, with the anonymous
// id under the key it kept it in: enough that the first event of this run uploads.
const QString earlierAnonId = QStringLiteral("0E8B7C51-2F3A-4B6C-8D9E-1A2B3C4D5E6F");

::testing::AssertionResult leaveEarlierEvents(const QString& folder)
{
    QFile fixture(
        QStringLiteral(PENDRO_FIXTURES_DIR "/analytics/product-analytics-buffer-anon-id-under-settings-key.json"));
    if (!fixture.open(QIODevice::ReadOnly))
        return ::testing::AssertionFailure() << "cannot read " << fixture.fileName().toStdString();
    const QJsonArray earlier = QJsonDocument::fromJson(fixture.readAll()).array();
    QJsonArray events;
    for (int i = 0; i < 10; ++i) {
        QJsonObject event = earlier[i % earlier.size()].toObject();
        event.insert(QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        events.append(event);
    }
    QFile buffer(folder + QStringLiteral("/product-analytics-buffer.json"));
    if (!QDir().mkpath(folder) || !buffer.open(QIODevice::WriteOnly)
        || buffer.write(QJsonDocument(events).toJson(QJsonDocument::Compact)) < 0)
        return ::testing::AssertionFailure() << "cannot write " << buffer.fileName().toStdString();
    return ::testing::AssertionSuccess();
}

std::optional<QJsonObject> withId(const QList<QJsonObject>& rows, const QString& id)
{
    for (const QJsonObject& row : rows)
        if (row.value(QStringLiteral("id")).toString() == id)
            return row;
    return std::nullopt;
}

class NewcomerRoad : public Road
{
protected:
    NewcomerRoad() : Road(QStringLiteral("road")) {}
};

TEST_F(NewcomerRoad, OnboardsSignsInTracksTwoTasksSwitchesBackAndQuits)
{
    ASSERT_TRUE(leaveEarlierEvents(dataFolder()));
    ASSERT_TRUE(launch());
    ASSERT_TRUE(walkToSignIn());
    ASSERT_TRUE(signIn(QStringLiteral("onboarding's sign-in"), QStringLiteral("sign-in"), QStringLiteral("code")));
    ASSERT_TRUE(waitForText(QStringLiteral("the main window after onboarding"), QStringLiteral("Task")));
    shot(QStringLiteral("home"));

    ASSERT_TRUE(startTypedTask(firstTitle, QStringLiteral("first-task")));
    ASSERT_TRUE(startTypedTask(secondTitle, QStringLiteral("second-task")));

    // Typing a title again would start a new task; the way back to one is its card,
    // whose resume control Tab reaches and Return presses.
    ASSERT_TRUE(tabTo(QStringLiteral("the first task's card"),
                      [](const Node& n) { return n.name == QStringLiteral("Resume ") + firstTitle; }));
    shot(QStringLiteral("card-focused"));
    ASSERT_TRUE(press(QStringLiteral("Return")));
    ASSERT_TRUE(waitFor(QStringLiteral("the switch back to the first task reaches the backend"), [&] {
        const QList<QJsonObject> tasks = remote(QStringLiteral("tasks"));
        const auto running = [&](const QString& title) {
            return std::any_of(tasks.cbegin(), tasks.cend(), [&](const QJsonObject& t) {
                return t.value(QStringLiteral("title")).toString() == title
                       && t.value(QStringLiteral("isActive")).toBool();
            });
        };
        return running(firstTitle) && !running(secondTitle) && remote(QStringLiteral("switchLogs")).size() == 3;
    }));
    shot(QStringLiteral("switched-back"));

    // The day strip's calendar: Tab to the day's label, Return opens the calendar
    // on today, the left arrow moves to yesterday (on the 1st, a day of another
    // month, Tab goes to the "Yesterday" pick instead), Return picks it.
    ASSERT_TRUE(tabTo(QStringLiteral("the day strip's day label"),
                      [](const Node& n) { return n.name == QStringLiteral("Choose a day, Today"); }));
    ASSERT_TRUE(press(QStringLiteral("Return")));
    QString todayKey;
    ASSERT_TRUE(waitForScreen(QStringLiteral("the calendar opens with today's cell focused"), [&](const Screen& s) {
        const auto f = focused(s);
        if (!f || !QDate::fromString(f->name, Qt::ISODate).isValid())
            return false;
        todayKey = f->name;
        return true;
    }));
    const QDate today = QDate::fromString(todayKey, Qt::ISODate);
    const QString yesterdayKey = today.addDays(-1).toString(Qt::ISODate);
    if (today.day() > 1) {
        ASSERT_TRUE(press(QStringLiteral("Left")));
        ASSERT_TRUE(waitForScreen(QStringLiteral("the left arrow moves to yesterday's cell"), [&](const Screen& s) {
            const auto f = focused(s);
            return f && f->name == yesterdayKey;
        }));
    } else {
        ASSERT_TRUE(tabTo(QStringLiteral("the calendar's \"Yesterday\""),
                          [](const Node& n) { return n.name == QStringLiteral("Yesterday"); }));
    }
    shot(QStringLiteral("calendar"));
    ASSERT_TRUE(press(QStringLiteral("Return")));
    // The calendar closes on yesterday. (Its empty list is seen in the picture only:
    // the list keeps the cards it took away for reuse, and they still answer as
    // shown to a screen reader and take the focus on Tab.)
    ASSERT_TRUE(waitForScreen(QStringLiteral("the calendar closes on yesterday"), [&](const Screen& s) {
        return shows(s, QStringLiteral("Choose a day, Yesterday")) && !shows(s, yesterdayKey);
    }));
    shot(QStringLiteral("yesterday"));

    // Everything sent and answered before the quit: the outbox has emptied.
    ASSERT_TRUE(waitUntilAllSent(QStringLiteral("the outbox empties")));

    ASSERT_TRUE(holdsItsFilesOpen());
    ASSERT_TRUE(press(QStringLiteral("ctrl+q")));
    ASSERT_TRUE(waitForExit(QStringLiteral("Ctrl+Q")));
    EXPECT_EQ(app().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app().exitCode(), 0);
    EXPECT_TRUE(endedInOrder());

    // What the app keeps: two tasks, the first running again; an entry for each run;
    // a record of each start and of the switch back.
    const QJsonArray tasks = stored(SettingsKeys::tasks);
    ASSERT_EQ(tasks.size(), 2);
    const QString first = idOfTitle(tasks, firstTitle);
    const QString second = idOfTitle(tasks, secondTitle);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    for (const QJsonValue& t : tasks)
        EXPECT_EQ(t[QStringLiteral("isActive")].toBool(), t[QStringLiteral("id")].toString() == first);

    const QJsonArray entries = stored(SettingsKeys::timeEntries);
    ASSERT_EQ(entries.size(), 3);
    const QList<QJsonObject> runs = sortedBy(entries, QStringLiteral("startedAt"));
    QList<QString> entryTasks;
    for (const QJsonObject& e : runs) {
        entryTasks.append(e.value(QStringLiteral("taskId")).toString());
        // only the run still going is open
        const bool open =
            e.value(QStringLiteral("endedAt")).isUndefined() || e.value(QStringLiteral("endedAt")).isNull();
        EXPECT_EQ(open, &e == &runs.last()) << QJsonDocument(e).toJson().toStdString();
    }
    EXPECT_EQ(entryTasks, (QList<QString>{first, second, first}));

    const QJsonArray logRows = stored(SettingsKeys::switchLogs);
    ASSERT_EQ(logRows.size(), 3);
    const QList<QJsonObject> logs = sortedBy(logRows, QStringLiteral("switchedAt"));
    EXPECT_EQ(logs[0].value(QStringLiteral("toTaskId")).toString(), first);
    EXPECT_EQ(logs[1].value(QStringLiteral("toTaskId")).toString(), second);
    EXPECT_EQ(logs[2].value(QStringLiteral("toTaskId")).toString(), first);
    EXPECT_EQ(logs[2].value(QStringLiteral("fromTaskId")).toString(), second);

    // Nothing left to send, for the signed-in user or from before the sign-in.
    {
        SqliteUserDefaults reader(defaultsFile());
        const QString userId = reader.string(SettingsKeys::authUserId).value_or(QString());
        EXPECT_EQ(userId, backend().userIdOf(email));
        EXPECT_EQ(reader.rowCount(OutboxRows::collectionForUser(userId)), 0);
        EXPECT_EQ(reader.rowCount(OutboxRows::collectionForUser(QString())), 0);
    }

    // The backend holds the same records.
    const QList<QJsonObject> remoteTasks = remote(QStringLiteral("tasks"));
    EXPECT_EQ(idsOf(remoteTasks), idsOf(tasks));
    for (const QJsonValue& t : tasks) {
        const auto there = withId(remoteTasks, t[QStringLiteral("id")].toString());
        ASSERT_TRUE(there);
        EXPECT_EQ(there->value(QStringLiteral("title")), t[QStringLiteral("title")]);
        EXPECT_EQ(there->value(QStringLiteral("isActive")), t[QStringLiteral("isActive")]);
    }
    EXPECT_EQ(idsOf(remote(QStringLiteral("timeEntries"))), idsOf(entries));
    EXPECT_EQ(idsOf(remote(QStringLiteral("switchLogs"))), idsOf(logRows));

    // The earlier build's events went out with this run's, each with its "anonId".
    QList<QJsonObject> sent;
    for (const FakeBackend::Request& upload : backend().requests("POST", "/analytics/ingest"))
        for (const QJsonValue& event : upload.json().value(QStringLiteral("events")).toArray())
            sent.append(event.toObject());
    ASSERT_GT(sent.size(), 10);
    qsizetype earlier = 0;
    for (const QJsonObject& event : sent) {
        EXPECT_FALSE(event.value(QStringLiteral("anonId")).toString().isEmpty())
            << QJsonDocument(event).toJson().toStdString();
        earlier += event.value(QStringLiteral("anonId")).toString() == earlierAnonId;
    }
    EXPECT_EQ(earlier, 10);
    // Nothing the app sent on the way broke what the backend reads.
    EXPECT_EQ(backend().violations(), QStringList());
}

} // namespace
