/*
 * Wires a BackendContext to the fixture's own members and finishes loading the tokens before the
 * constructor returns. The context and the callbacks point into this object, so it must stay where
 * it was built.
 */
#include "BackendTestEnv.h"

BackendTestEnv::BackendTestEnv(FakeBackend::Options options) : backend(std::move(options))
{
    ctx.baseUrl = backend.baseUrl();
    ctx.network = &network;
    ctx.tokens = &tokens;
    ctx.clock = &clock;
    ctx.notifications = &notifications;
    ctx.tls = backend.clientTls();
    // the middle of the range unless a test says otherwise; every draw is noted
    ctx.randomInRange = [this](qint64 lo, qint64 hi) {
        jitterAsked.append({lo, hi});
        // Halving the difference rounds down: a range of 100 to 201 gives 100 + 50 = 150.
        return lo + (hi - lo) / 2;
    };
    QObject::connect(&notifications, &NotificationCenter::posted, &notifications,
                     [this](const QString& name) { posted.append(name); });
    finish(tokens.load());
}

QString BackendTestEnv::signIn(const QString& email)
{
    const QString token = backend.issueToken(email);
    storeToken(token);
    return token;
}

void BackendTestEnv::storeToken(const QString& token)
{
    if (!finish(tokens.keychainSave(TokenStore::tokenAccount, token)))
        qFatal("the test token was not stored");
}

bool BackendTestEnv::waitForBackoffs(qsizetype count)
{
    return processEventsUntil([&] { return jitterAsked.size() >= count; });
}
