#pragma once

#include "net/BackendContext.h"
#include "net/TokenStore.h"
#include "platform/NotificationCenter.h"
#include "support/EventLoop.h"
#include "support/FakeBackend.h"
#include "support/FakeSecretStore.h"
#include "support/ManualClock.h"

#include <QNetworkAccessManager>
#include <QStringList>

// A backend client wired to a fake backend as the app wires the real one: real
// HTTPS on 127.0.0.1 trusting only the test CA, a manual clock for time-outs and
// back-offs, and an in-memory secret store. Members are destroyed network first,
// backend last, so no connection outlives its server.
struct BackendTestEnv
{
    explicit BackendTestEnv(FakeBackend::Options options = {});

    static inline const QString service = QStringLiteral("app.pendro.tests");

    FakeBackend backend;
    ManualClock clock;
    NotificationCenter notifications;
    FakeSecretStore secrets;
    TokenStore tokens{secrets, service};
    QNetworkAccessManager network;
    BackendContext ctx;
    QStringList posted;                           // names of the notifications posted, in order
    QList<std::pair<qint64, qint64>> jitterAsked; // every back-off's jitter range, in order

    // Makes the backend know `email`, stores a fresh token for it and returns it.
    QString signIn(const QString& email = QStringLiteral("ada@example.com"));
    // Stores `token` as the session token.
    void storeToken(const QString& token);
    // Waits until a back-off has been scheduled `count` times in all.
    bool waitForBackoffs(qsizetype count);
};
