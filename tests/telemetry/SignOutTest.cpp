/*
 * Checks what signing out does to the two telemetry recorders when AuthService calls the hook
 * wired to resetTelemetryForSignOut. An event and a voice command are recorded, the session is
 * cleared, and the product event logged next must be the sole one left, still under the anonymous
 * id read at the start.
 */
#include "backend/AuthService.h"
#include "platform/SettingsKeys.h"
#include "platform/SqliteUserDefaults.h"
#include "support/BackendTestEnv.h"
#include "telemetry/Analytics.h"
#include "telemetry/SignOutReset.h"
#include "telemetry/VoiceAnalytics.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(SignOut, EmptiesVoiceAtOnceThenProductAnalyticsInOrderAndKeepsTheAnonymousId)
{
    BackendTestEnv env;
    QTemporaryDir dir;
    SqliteUserDefaults defaults(dir.filePath(QStringLiteral("defaults.sqlite")));
    Analytics product({dir.filePath(Analytics::bufferFileName), &defaults, &env.ctx});
    VoiceAnalytics voice(dir.filePath(VoiceAnalytics::bufferFileName), &env.ctx);
    AuthService::Dependencies deps;
    deps.backend = &env.ctx;
    deps.defaults = &defaults;
    deps.hooks.resetTelemetry = [&] { resetTelemetryForSignOut(voice, product); };
    AuthService auth(deps);
    env.signIn();
    const QString anonId = product.anonId();

    // Gives the reset something to remove: if the product buffer were not emptied, two entries
    // would be found below.
    product.log(QStringLiteral("before"));
    VoiceCommandRecord command;
    command.action = QStringLiteral("stop");
    voice.record(command);
    auth.clearSession();
    EXPECT_EQ(voice.bufferedCount(), 0); // on this thread: done already
    EXPECT_EQ(voice.totalCalls(), 0);
    EXPECT_FALSE(QFile::exists(dir.filePath(VoiceAnalytics::bufferFileName)));
    product.log(QStringLiteral("after")); // queued behind the reset

    const auto kept = product.buffered();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept.first().event, u"after");
    EXPECT_EQ(kept.first().anonId, anonId);
    // The stored id is checked too.
    EXPECT_EQ(defaults.string(SettingsKeys::analyticsAnonId), anonId);
}
