#pragma once

#include "backend/AuthService.h"
#include "backend/SSEStream.h"
#include "backend/StoreAssembly.h"
#include "platform/Paths.h"
#include "platform/SettingsKeys.h"
#include "platform/SqliteUserDefaults.h"
#include "platform/SystemEvents.h"
#include "store/AppStore.h"
#include "store/DateUtils.h"
#include "store/DictionaryManager.h"
#include "store/StoreReconciler.h"
#include "store/SuppressionWindow.h"
#include "store/SyncOutbox.h"
#include "store/SyncService.h"
#include "store/TimeTick.h"
#include "support/BackendTestEnv.h"
#include "support/EventLoop.h"
#include "support/StoredRecords.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// The store wired as the app wires it (outbox, sync service, dictionary, change
// stream, suppression window, system events) against a fake backend over real
// HTTPS, with a real defaults file and a manual clock that everything shares.
class SyncFixture : public ::testing::Test
{
protected:
    static inline const QString ada = QStringLiteral("ada@example.com");
    static inline const QString bob = QStringLiteral("bob@example.com");

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Paths::setAppDataDirForTesting(dir.path());
        defaults = std::make_unique<SqliteUserDefaults>(dir.filePath(QStringLiteral("defaults.sqlite")));
        setNow("2025-03-04T09:00:00Z");
    }

    void TearDown() override
    {
        closeAll();
        Paths::setAppDataDirForTesting(QString());
    }

    // What the fixture made, let go with the last made first.
    void closeAll()
    {
        chain.reset();
        outbox = nullptr;
        sync = nullptr;
        dictionary = nullptr;
        stream = nullptr;
        store = nullptr;
        auth = nullptr;
    }

    // A case of a table starts on a profile of its own, in a new file.
    void freshProfile(const QString& name)
    {
        closeAll();
        defaults = std::make_unique<SqliteUserDefaults>(dir.filePath(name + QStringLiteral(".sqlite")));
    }

    void setNow(const char* iso) { env.clock.setNow(QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate)); }

    // Signs in as the app would have: token stored, user id in the defaults.
    QString signIn(const QString& email = ada)
    {
        const QString token = env.signIn(email);
        defaults->setString(SettingsKeys::authUserId, env.backend.userIdOf(email));
        return token;
    }
    void signOutLocally()
    {
        env.tokens.keychainDelete(TokenStore::tokenAccount);
        defaults->remove(SettingsKeys::authUserId);
    }

    // `withStream` false leaves the change stream out, so that only the test starts pulls.
    AppStore& makeStore(bool withStream = true)
    {
        closeAll();
        StoreAssembly::Dependencies deps;
        deps.defaults = defaults.get();
        deps.clock = &env.clock;
        deps.tick = &tick;
        deps.suppression = &suppression;
        deps.backend = &env.ctx;
        deps.tokens = &env.tokens;
        deps.systemEvents = &systemEvents;
        deps.notifications = &env.notifications;
        StoreAssembly::Options options;
        options.outboxSends = outboxSends;
        deps.readToken = [this] { return env.tokens.currentAuthToken(); };
        options.storeHearsStream = withStream;
        chain = std::make_unique<StoreAssembly>(deps, std::move(options));
        outbox = &chain->outbox();
        sync = &chain->sync();
        dictionary = chain->dictionary();
        stream = chain->stream();
        store = chain->store();
        auth = chain->auth();
        return *store;
    }

    // ---- the server's side ----
    template <typename Record> void putOnServer(const QString& email, const QString& collection, const Record& r)
    {
        env.backend.putRecord(email, collection, QJsonDocument::fromJson(toJson(r)).object());
    }
    // A pull's answer held until the test releases it.
    static FakeBackend::Reply stalledPull(const QList<TaskModel>& tasks = {})
    {
        return FakeBackend::Reply::stall(200, R"({"tasks":)" + toJsonArray(tasks)
                                                  + R"(,"timeEntries":[],"switchLogs":[],"tags":[]})");
    }
    qsizetype streamRequests() const { return env.backend.requests("GET", "/sync/stream").size(); }
    qsizetype pullCount() const { return env.backend.requests("GET", "/sync/pull").size(); }
    QStringList pullQueries() const
    {
        QStringList out;
        for (const auto& r : env.backend.requests("GET", "/sync/pull"))
            out << QString::fromLatin1(r.query);
        return out;
    }

    // Requests the client has sent and not yet seen answered (the change stream aside).
    int requestsInFlight()
    {
        int n = 0;
        for (QNetworkReply* reply : env.network.findChildren<QNetworkReply*>())
            if (!reply->isFinished() && !reply->url().path().endsWith(QLatin1String("/sync/stream")))
                ++n;
        return n;
    }
    // Runs the event loop until every request sent so far has been answered and
    // handled: what an answer hands to the thread pool (its decoding, the days it
    // reads) has ended and been taken back.
    bool waitUntilQuiet()
    {
        return waitFor([&] {
            QThreadPool& pool = *QThreadPool::globalInstance();
            const bool poolIdle = pool.activeThreadCount() == 0;
            settle();
            return poolIdle && requestsInFlight() == 0 && pool.activeThreadCount() == 0;
        });
    }

    // Lets queued reactions and network answers run until `done` holds.
    static bool waitFor(const std::function<bool()>& done) { return processEventsUntil(done); }
    // Runs what the event loop holds right now (queued reactions), without waiting on anything.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // The launch pull lets the outbox finish a pass, and the end of a pass holds
    // change signals back for 3 s: let that window close.
    void quietAfterLaunch()
    {
        env.clock.advance(std::chrono::seconds(3));
        settle();
        ASSERT_FALSE(suppression.isSuppressed());
    }

    QStringList taskIds() const
    {
        QStringList ids;
        for (const TaskModel& t : store->tasks())
            ids << t.id;
        return ids;
    }

    BackendTestEnv env;
    bool outboxSends = false; // set before makeStore: the outbox sends to the fake backend
    QTemporaryDir dir;
    std::unique_ptr<SqliteUserDefaults> defaults;
    SystemEvents systemEvents;
    SuppressionWindow suppression{env.clock};
    TimeTick tick{QDateTime::fromString(QStringLiteral("2025-03-01T00:00:00Z"), Qt::ISODate)};
    std::unique_ptr<StoreAssembly> chain;
    // The chain's parts, while it is made.
    SyncOutbox* outbox = nullptr;
    SyncService* sync = nullptr;
    DictionaryManager* dictionary = nullptr;
    SSEStream* stream = nullptr;
    AppStore* store = nullptr;
    AuthService* auth = nullptr;
};

inline TaskModel serverTask(const QString& id, const QString& createdAt, bool active = false)
{
    TaskModel t;
    t.id = id;
    t.title = QStringLiteral("Task ") + id;
    t.status = QStringLiteral("open");
    t.isActive = active;
    t.createdAt = createdAt;
    t.updatedAt = createdAt;
    return t;
}

inline TimeEntry serverEntry(const QString& id, const QString& taskId, const QString& startedAt,
                             std::optional<QString> endedAt = std::nullopt)
{
    TimeEntry e{id, taskId, startedAt, std::move(endedAt), std::nullopt, startedAt};
    return e;
}
