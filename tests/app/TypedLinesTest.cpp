// Every line a user types, through the models the app makes them with, to what
// the app keeps and what the backend receives: one rule for all of them.
#include "app/Composition.h"
#include "net/TokenStore.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/SettingsKeys.h"
#include "platform/SqliteUserDefaults.h"
#include "store/AppStore.h"
#include "store/DictionaryManager.h"
#include "store/StoreProjects.h"
#include "store/SyncOutbox.h"
#include "store/TaskLifecycle.h"
#include "support/EventLoop.h"
#include "support/FakeBackend.h"
#include "support/FakeDesktop.h"
#include "support/ManualClock.h"
#include "support/QuickItems.h"
#include "support/SignedInStart.h"
#include "ui/account/AccountPageModel.h"
#include "ui/day/DayView.h"
#include "ui/dictionary/DictionaryPageModel.h"
#include "ui/reports/QuestionBarModel.h"
#include "ui/shell/RootModel.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

const QString ada = u"ada.lovelace@example.com"_s;

class TypedLinesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Paths::setAppDataDirForTesting(dir.path());
        Composition::Inputs inputs = signedInStart(backend, clock, ada, u"Ada"_s, dir.path() + u"/recordings"_s);
        app = std::make_unique<Composition>(std::move(inputs));
        ASSERT_TRUE(app->showWindow());
        ASSERT_TRUE(processEventsUntil(
            [&] { return app->root().root() == RootModel::Root::Content && app->store().isStarted(); }));
        app->outbox().rebindToCurrentUser();
        app->outbox().drain().setPaused(true); // what would be sent stays in the queue to be read
    }
    void TearDown() override
    {
        app.reset();
        Paths::setAppDataDirForTesting(QString());
    }

    // The body of the last queued request to a path that starts so, as JSON.
    QJsonObject lastQueued(const QString& path) const
    {
        const QList<SyncOutbox::Op>& ops = app->outbox().ops();
        for (auto op = ops.crbegin(); op != ops.crend(); ++op)
            if (op->path.startsWith(path))
                return QJsonDocument::fromJson(op->body.value_or(QByteArray())).object();
        return {};
    }
    // The body of the last request of `method` to `path` the backend received.
    QJsonObject lastReceived(const QByteArray& method, const QByteArray& path) const
    {
        return backend.requests(method, path).last().json();
    }

    QTemporaryDir dir;
    FakeBackend backend;
    ManualClock clock{QDateTime::fromString(u"2024-05-02T12:00:00Z"_s, Qt::ISODate), QTimeZone::utc()};
    std::unique_ptr<Composition> app;
};

// What a field made of the typed text: as kept, and as sent (queued, or received).
struct Kept
{
    QString stored;
    QString sent;
};

// Fault: the dictionary's add and edit rows kept terms and hints of any length with
// control characters, line breaks and all; a switch's reason, the display name and
// the assistant's question were neither capped nor cleaned. Each field now keeps
// and sends what a task's title does: controls dropped, line breaks made spaces,
// trimmed, at most 500 UTF-16 units (the question 1,000) without splitting a
// character; bidirectional controls are kept (isolated where shown); a clean line
// is kept and sent exactly as typed.
TEST_F(TypedLinesTest, EveryTypedLineIsKeptAndSentByOneRule)
{
    DictionaryPageModel page;
    page.setServices(&app->projectPages());
    const QString project = app->store().projects().createTag(u"Search"_s);
    DictionaryManager& dictionary = app->dictionary();
    const auto lastEntry = [&] { return dictionary.entries().last(); };
    const auto added = [&](const QString& section, const QString& term, const QString& hint, bool keepHint) {
        page.setDraftTerm(section, term);
        page.setDraftHint(section, hint);
        page.addTerm(section);
        const QJsonObject body = lastQueued(u"/dictionaries"_s);
        return keepHint ? Kept{lastEntry().hint, body.value(u"hint"_s).toString()}
                        : Kept{lastEntry().term, body.value(u"term"_s).toString()};
    };
    const auto edited = [&](const QString& typed, bool hint) {
        const QString id = dictionary.addEntry(u"seed"_s, u"seed hint"_s);
        page.commitEdit(QString(), id, hint ? u"seed"_s : typed, hint ? typed : u"seed hint"_s);
        const auto& e = dictionary.entries().last();
        const QJsonObject body = lastQueued(u"/dictionaries"_s);
        return hint ? Kept{e.hint, body.value(u"hint"_s).toString()} : Kept{e.term, body.value(u"term"_s).toString()};
    };

    AccountPageModel account;
    account.setServices(&app->signIn());
    QuestionBarModel question;
    question.setServices(&app->aiViews());

    struct Field
    {
        const char* name;
        qsizetype limit;
        std::function<Kept(const QString&)> type;
    };
    const QList<Field> fields{
        {"task title", 500,
         [&](const QString& typed) {
             app->store().lifecycle().startTask(typed);
             return Kept{app->store().tasks().last().title, lastQueued(u"/tasks"_s).value(u"title"_s).toString()};
         }},
        {"personal term", 500, [&](const QString& typed) { return added(QString(), typed, QString(), false); }},
        {"personal hint", 500, [&](const QString& typed) { return added(QString(), u"term"_s, typed, true); }},
        {"project term", 500, [&](const QString& typed) { return added(project, typed, QString(), false); }},
        {"project hint", 500, [&](const QString& typed) { return added(project, u"term"_s, typed, true); }},
        {"edited term", 500, [&](const QString& typed) { return edited(typed, false); }},
        {"edited hint", 500, [&](const QString& typed) { return edited(typed, true); }},
        {"switch reason", 500,
         [&](const QString& typed) {
             app->store().lifecycle().startTask(u"Reasoned"_s);
             const QString logId = app->store().switchLogs().last().id;
             app->day().saveReason(logId, typed);
             return Kept{app->store().switchLogs().last().reason.value_or(QString()),
                         lastQueued(u"/switch-logs/"_s).value(u"reason"_s).toString()};
         }},
        {"display name", 500,
         [&](const QString& typed) {
             app->defaults().setString(SettingsKeys::authName, u"Someone else"_s);
             const qsizetype before = backend.requests("PUT", "/auth/me").size();
             account.setDisplayName(typed);
             account.saveDisplayName();
             if (!processEventsUntil(
                     [&] { return backend.requests("PUT", "/auth/me").size() > before && !account.nameSaving(); }))
                 return Kept{u"(not sent)"_s, u"(not sent)"_s};
             return Kept{app->defaults().string(SettingsKeys::authName).value_or(QString()),
                         lastReceived("PUT", "/auth/me").value(u"name"_s).toString()};
         }},
        {"question", 1000,
         [&](const QString& typed) {
             const qsizetype before = backend.requests("POST", "/ai/query").size();
             question.setQuestion(typed);
             question.ask();
             if (!processEventsUntil(
                     [&] { return backend.requests("POST", "/ai/query").size() > before && !question.loading(); }))
                 return Kept{u"(not sent)"_s, u"(not sent)"_s};
             const QString sent = lastReceived("POST", "/ai/query").value(u"question"_s).toString();
             return Kept{sent, sent}; // the field keeps what was typed; only the request holds it
         }},
    };

    const QString emoji = u"\U0001F600"_s; // two UTF-16 units
    for (const Field& field : fields) {
        SCOPED_TRACE(field.name);
        const qsizetype n = field.limit;
        const struct
        {
            QString typed;
            QString kept;
        } cases[] = {
            {u"Marvet (team member)"_s, u"Marvet (team member)"_s}, // clean: as typed
            {u"  Marvet\t "_s, u"Marvet"_s},
            {u"Mar\u0007vet\u0000\u001B[31m"_s, u"Marvet[31m"_s},
            {u"line one\nline two\r\nthree\u2028four"_s, u"line one line two  three four"_s},
            {u"\u202Eevil\u202C name"_s, u"\u202Eevil\u202C name"_s},
            {u"ok\uFFFDfine"_s + QChar(0xD800), u"okfine"_s}, // a lone half of a surrogate pair
            {QString(n + 100, u'a'), QString(n, u'a')},
            {QString(n - 1, u'b') + emoji + u"tail"_s, QString(n - 1, u'b')},
        };
        for (const auto& c : cases) {
            const Kept kept = field.type(c.typed);
            EXPECT_EQ(kept.stored, c.kept) << "typed " << c.typed.left(40).toStdString();
            EXPECT_EQ(kept.sent, c.kept) << "typed " << c.typed.left(40).toStdString();
        }
    }
}

// Fault: a display name with line breaks (as another device or an earlier version
// may have stored it) grew the home page's greeting to three lines. A stored line
// is shown as one, its direction controls kept to it, and is kept as it was.
TEST_F(TypedLinesTest, AStoredNameIsGreetedOnOneLineWithItsDirectionKeptToIt)
{
    app->defaults().setString(SettingsKeys::authName, u"Ada\nLovelace\u202E\r\n"_s);
    app->notifications().post(QString::fromLatin1(NotificationCenter::ProfileChanged));
    QQuickItem* greeting = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        greeting = shownItemIn(app->window()->contentItem(), u"greeting"_s);
        return greeting && greeting->property("text").toString().contains(u"Lovelace"_s);
    }));
    EXPECT_EQ(greeting->property("text").toString(), u"Good afternoon, \u2068Ada Lovelace\u202E\u2069."_s);
    EXPECT_EQ(greeting->property("lineCount").toInt(), 1);
    EXPECT_EQ(app->defaults().string(SettingsKeys::authName), u"Ada\nLovelace\u202E\r\n"_s);
}

} // namespace
