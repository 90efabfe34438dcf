#pragma once

#include "OutboxFixture.h"

#include "net/BackendContext.h"
#include "net/TokenStore.h"
#include "platform/NotificationCenter.h"
#include "store/SyncService.h"
#include "support/EventLoop.h"
#include "support/FakeBackend.h"
#include "support/FakeSecretStore.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

// Knows how many requests are on their way, so a test can tell "waiting for the
// network" from "waiting for the clock".
class CountingNetworkAccessManager : public QNetworkAccessManager
{
    Q_OBJECT
public:
    using QNetworkAccessManager::QNetworkAccessManager;
    int inFlight() const { return m_inFlight; }
    int started() const { return m_started; }

Q_SIGNALS:
    void replyFinished();

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override
    {
        QNetworkReply* reply = QNetworkAccessManager::createRequest(op, request, data);
        ++m_inFlight;
        ++m_started;
        connect(reply, &QNetworkReply::finished, this, [this] {
            --m_inFlight;
            Q_EMIT replyFinished();
        });
        return reply;
    }

private:
    int m_inFlight = 0;
    int m_started = 0;
};

// The outbox wired as in the app, against the fake backend over TLS, with a
// signed-in user whose token sits in the (in-memory) secret store. Time moves
// only through the manual clock: `runUntil` advances it whenever nothing but
// the clock can make progress.
class DrainFixture : public OutboxFixture
{
protected:
    void SetUp() override
    {
        OutboxFixture::SetUp();
        tokens = std::make_unique<TokenStore>(secrets, QStringLiteral("app.pendro"));
        ctx.baseUrl = backend.baseUrl();
        ctx.network = &network;
        ctx.tokens = tokens.get();
        ctx.clock = &clock;
        ctx.notifications = &notifications;
        ctx.tls = backend.clientTls();
        ctx.randomInRange = [](qint64 lo, qint64) { return lo; };
        token = backend.issueToken(QStringLiteral("ada@example.com"));
        setToken(token);
    }
    void TearDown() override
    {
        backend.releaseStalls();
        sync.reset();
        OutboxFixture::TearDown();
    }

    SyncOutbox& makeDrainingOutbox()
    {
        SyncOutbox::Dependencies d = deps();
        d.backend = &ctx;
        outbox = std::make_unique<SyncOutbox>(d);
        SyncService::Dependencies syncDeps{outbox.get(), &clock};
        syncDeps.backend = &ctx;
        sync = std::make_unique<SyncService>(syncDeps);
        outbox->drain().setOnUnauthorized([this](const QString& sent) {
            unauthorized << sent;
            sync->handleUnauthorized(sent);
        });
        outbox->drain().setOnOpDropped([this](const SyncOutbox::Op& op) { dropped.append(op); });
        return *outbox;
    }

    void setToken(const QString& value) { QCoro::waitFor(tokens->keychainSave(TokenStore::tokenAccount, value)); }

    // The held requests answer now. Waits until the server has let go of them, so
    // that a held request is never mistaken for one that still waits.
    void releaseStalls()
    {
        backend.releaseStalls();
        ASSERT_TRUE(processEventsUntil([this] { return backend.stalledCount() == 0; }));
    }

    // Handles network events until only the clock can move things on: nothing is
    // in flight but requests the server holds, and every commit is on the disk (a
    // send waits for that).
    void settle()
    {
        for (int quiet = 0; quiet < 4;) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (!defaults->isFlushed(defaults->lastCommitMark())) {
                ASSERT_TRUE(processEventsUntil([this] { return defaults->isFlushed(defaults->lastCommitMark()); }));
                quiet = 0;
                continue;
            }
            if (network.inFlight() == 0 && backend.stalledCount() > 0) {
                releaseStalls(); // answers to requests their sender gave up on
                quiet = 0;
                continue;
            }
            if (network.inFlight() > backend.stalledCount()) {
                QEventLoop loop;
                QTimer guard;
                guard.setSingleShot(true);
                QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
                QObject::connect(&network, &CountingNetworkAccessManager::replyFinished, &loop, &QEventLoop::quit);
                guard.start(2); // the server's stall count moves without an event here: look again soon
                loop.exec();
                quiet = 0;
                continue;
            }
            ++quiet;
        }
    }

    // Settles and advances the clock to each next timer until `done` holds.
    // False when nothing is left to happen or `limit` of clock time has passed.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::hours(1))
    {
        const QDateTime end = clock.now().addMSecs(limit.count());
        for (;;) {
            settle();
            if (done())
                return true;
            const qint64 next = clock.nextDelayMs();
            if (next < 0 || clock.now().addMSecs(next) > end)
                return false;
            clock.advance(std::chrono::milliseconds(next));
        }
    }
    bool drained()
    {
        return runUntil([this] { return outbox->ops().isEmpty() && !outbox->drain().isDraining(); });
    }
    // Runs until the current pass has ended (parked, unauthorized, no token or empty).
    bool passEnded()
    {
        return runUntil([this] { return !outbox->drain().isDraining(); });
    }

    QList<FakeBackend::Request> pushes() const
    {
        QList<FakeBackend::Request> out;
        for (const auto& r : backend.requests())
            if (r.method != "GET" && !r.path.startsWith("/auth/"))
                out.append(r);
        return out;
    }

    FakeBackend backend;
    CountingNetworkAccessManager network;
    FakeSecretStore secrets;
    std::unique_ptr<TokenStore> tokens;
    NotificationCenter notifications;
    BackendContext ctx;
    std::unique_ptr<SyncService> sync;
    QString token;
    QList<SyncOutbox::Op> dropped;
    QStringList unauthorized; // the tokens that 401 answers were given to
};
