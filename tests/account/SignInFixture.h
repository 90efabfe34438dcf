/*
 * Gives each sign-in test a temporary data directory, settings in memory, a fake backend and a
 * manual clock, with the store and sign-in services built on top. SetUp() builds the assembly and
 * then the services that borrow from it, makePage() puts a page model over them, and TearDown()
 * takes them down in reverse. A test either signs in through a page or calls signIn() first to
 * start with a stored session.
 */
#pragma once

#include "backend/AuthService.h"
#include "backend/ProfileUpload.h"
#include "backend/StoreAssembly.h"
#include "platform/Paths.h"
#include "platform/SettingsKeys.h"
#include "store/AppStore.h"
#include "store/SuppressionWindow.h"
#include "store/SyncOutbox.h"
#include "store/TimeTick.h"
#include "support/BackendTestEnv.h"
#include "support/EventLoop.h"
#include "support/MemoryUserDefaults.h"
#include "ui/account/SignInPageModel.h"
#include "ui/account/SignInServices.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

// Stands in the global namespace, where QString is declared, because GoogleTest finds it by
// argument-dependent lookup when a comparison fails.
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
        StoreAssembly::Dependencies deps;
        deps.defaults = &defaults;
        deps.clock = &env.clock;
        deps.tick = &tick;
        deps.suppression = &suppression;
        deps.backend = &env.ctx;
        deps.tokens = &env.tokens;
        deps.notifications = &env.notifications; // a session expiry clears the session
        StoreAssembly::Options options;
        options.dictionary = false;
        options.storeHearsStream = false;
        chain = std::make_unique<StoreAssembly>(deps, std::move(options));
        outbox = &chain->outbox();
        store = chain->store();
        auth = chain->auth();
        services =
            std::make_unique<SignInServices>(*auth, *store, env.tokens, *outbox, env.notifications, defaults, env.clock,
                                             [this](QString token) { return upload.upload(std::move(token)); });
    }

    void TearDown() override
    {
        // The services were given references to the store, outbox and sign-in service that the
        // assembly owns, so they go first.
        services.reset();
        chain.reset();
        Paths::setAppDataDirForTesting(QString());
    }

    // The caller owns the page and the fixture keeps the services, so a test can drop a page while
    // the work it started goes on.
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

    // Declared first because members below take its clock and context when they are constructed;
    // it is therefore also destroyed last.
    BackendTestEnv env;
    QTemporaryDir dir;
    MemoryUserDefaults defaults;
    SuppressionWindow suppression{env.clock};
    TimeTick tick{env.clock.now()};
    ProfileUpload upload{{&env.ctx, &defaults}};
    std::unique_ptr<StoreAssembly> chain;
    SyncOutbox* outbox = nullptr;
    AppStore* store = nullptr;
    AuthService* auth = nullptr;
    std::unique_ptr<SignInServices> services;
};
