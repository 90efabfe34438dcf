#pragma once

#include "backend/AuthService.h"
#include "backend/ProfileUpload.h"
#include "platform/SettingsKeys.h"
#include "store/SuppressionWindow.h"
#include "store/SyncOutbox.h"
#include "store/SyncService.h"
#include "platform/Paths.h"
#include "store/AppStore.h"
#include "support/BackendTestEnv.h"
#include "support/EventLoop.h"
#include "support/MemoryUserDefaults.h"
#include "ui/account/SignInPageModel.h"
#include "ui/account/SignInServices.h"
#include "store/TimeTick.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// The sign-in services wired as the app wires them (the store with its outbox
// and sync service, the sign-in service, the profile upload) against the fake
// backend over real HTTPS, on a manual clock that everything shares.
class SignInFixture : public ::testing::Test
{
protected:
    static inline const QString ada = QStringLiteral("ada@example.com");

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Paths::setAppDataDirForTesting(dir.path());
        SyncOutbox::Dependencies od;
        od.defaults = &defaults;
        od.clock = &env.clock;
        od.suppression = &suppression;
        od.backend = &env.ctx;
        od.onUnauthorized = [this](const QString& sentToken) { sync->handleUnauthorized(sentToken); };
        outbox = std::make_unique<SyncOutbox>(od);
        SyncService::Dependencies sd;
        sd.outbox = outbox.get();
        sd.clock = &env.clock;
        sd.backend = &env.ctx;
        sync = std::make_unique<SyncService>(sd);
        AppStore::Dependencies deps;
        deps.defaults = &defaults;
        deps.clock = &env.clock;
        deps.timeTick = &tick;
        deps.sync = sync.get();
        deps.outbox = outbox.get();
        deps.suppression = &suppression;
        deps.tokens = &env.tokens;
        deps.notifications = &env.notifications; // a session expiry clears the session
        deps.clearSession = [this] { auth->clearSession(); };
        store = std::make_unique<AppStore>(deps);
        AuthService::Dependencies ad{&env.ctx, &defaults, nullptr, nullptr, {}};
        ad.hooks.rebindOutbox = [this] { outbox->rebindToCurrentUser(); };
        ad.hooks.resetStore = [this] { store->resetForSignOut(); };
        auth = std::make_unique<AuthService>(ad);
        services = std::make_unique<SignInServices>(*auth, *store, env.tokens, *outbox, env.notifications, defaults,
                                                    env.clock,
                                                    [this](QString token) { return upload.upload(std::move(token)); });
    }

    void TearDown() override
    {
        services.reset();
        auth.reset();
        store.reset();
        sync.reset();
        outbox.reset();
        Paths::setAppDataDirForTesting(QString());
    }

    std::unique_ptr<SignInPageModel> makePage()
    {
        auto page = std::make_unique<SignInPageModel>();
        page->setServices(services.get());
        return page;
    }

    // A session as a sign-in stores it: token, user id and e-mail.
    void signIn(const QString& email = ada)
    {
        env.signIn(email);
        defaults.setString(SettingsKeys::authUserId, env.backend.userIdOf(email));
        defaults.setString(SettingsKeys::authEmail, email);
    }

    qsizetype requestsTo(const QByteArray& method, const QByteArray& path) const
    {
        return env.backend.requests(method, path).size();
    }

    BackendTestEnv env;
    QTemporaryDir dir;
    MemoryUserDefaults defaults;
    SuppressionWindow suppression{env.clock};
    TimeTick tick{env.clock.now()};
    ProfileUpload upload{{&env.ctx, &defaults}};
    std::unique_ptr<SyncOutbox> outbox;
    std::unique_ptr<SyncService> sync;
    std::unique_ptr<AppStore> store;
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<SignInServices> services;
};
