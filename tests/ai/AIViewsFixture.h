#pragma once

#include "backend/AIService.h"
#include "platform/SqliteUserDefaults.h"
#include "store/AppStore.h"
#include "store/TimeTick.h"
#include "support/BackendTestEnv.h"
#include "ui/reports/AIViewServices.h"

#include <QTemporaryDir>

#include <memory>

// Requests handed to the wire so far, counted as they are handed over.
inline int handedOver = 0;

inline QCoro::Task<HttpResult> countingSend(const BackendContext& ctx, HttpRequest request, CancelToken cancel)
{
    ++handedOver;
    return sendRequest(ctx, std::move(request), std::move(cancel));
}

// The AI views' models over a store and the client, talking to the fake backend
// over TLS, signed in. Today is 2024-05-02.
struct ViewsFixture
{
    ViewsFixture()
    {
        handedOver = 0;
        env.ctx.send = &countingSend;
        token = env.signIn();
        env.clock.setNow(QDateTime::fromString(QStringLiteral("2024-05-02T12:00:00Z"), Qt::ISODate));
        store = std::make_unique<AppStore>(AppStore::Dependencies{&defaults, &env.clock, &tick});
        services = std::make_unique<AIViewServices>(ai, *store, env.clock);
    }

    qsizetype sent(const QByteArray& method, const QByteArray& path) const
    {
        return env.backend.requests(method, path).size();
    }

    BackendTestEnv env;
    QString token;
    QTemporaryDir dir;
    SqliteUserDefaults defaults{dir.filePath(QStringLiteral("defaults.sqlite"))};
    TimeTick tick{env.clock.now()};
    std::unique_ptr<AppStore> store;
    AIService ai{AIService::Dependencies{&env.ctx, {}}};
    std::unique_ptr<AIViewServices> services;
};
