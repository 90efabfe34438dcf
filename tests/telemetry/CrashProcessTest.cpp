/*
 * Runs a helper program that fails in a chosen way, then checks what the following launch sends to
 * a fake backend. runHelper lets the failure leave its traces in a temporary folder, and
 * nextLaunch opens a recorder and a reporter over that same folder, which is all that links the
 * two. The order matters: the helper has to end before the folder is read, and a second nextLaunch
 * must find nothing left to send.
 */
#include "telemetry/Analytics.h"
#include "telemetry/CrashReporter.h"

#include "support/BackendTestEnv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Plays the launch after a failed run: the reporter reads what it left, the
// recorder sends it to the fake backend; returns the properties of each event sent.
QList<std::pair<QString, QJsonObject>> nextLaunch(BackendTestEnv& env, const QString& folder)
{
    // The cases share one backend, so requests from earlier launches are dropped first; their
    // events would otherwise be counted again.
    env.backend.clearRequests();
    Analytics analytics({folder + QStringLiteral("/") + Analytics::bufferFileName, nullptr, &env.ctx});
    CrashReporter reporter({&analytics, folder, QStringLiteral("1.0"), QStringLiteral("7")});
    reporter.reportPendingCrash();
    analytics.flush();
    // The requests are read only once the buffer has drained, which needs the event loop to run
    // after flush().
    processEventsUntil([&] { return analytics.bufferedCount() == 0; });
    QList<std::pair<QString, QJsonObject>> sent;
    for (const auto& request : env.backend.requests("POST", "/analytics/ingest")) {
        for (const QJsonValue& e : request.json().value(QStringLiteral("events")).toArray())
            sent.append({e.toObject().value(QStringLiteral("event")).toString(),
                         e.toObject().value(QStringLiteral("props")).toObject()});
    }
    return sent;
}

void runHelper(const QString& how, const QString& folder, QProcess::ExitStatus expected)
{
    QProcess helper;
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(QStringLiteral(TELEMETRY_CRASH_HELPER), {how, folder});
    // A fatal assertion leaves this function, not the test that called it. The helper gets 60000
    // ms, one minute, to end.
    ASSERT_TRUE(helper.waitForStarted());
    ASSERT_TRUE(helper.waitForFinished(60000));
    EXPECT_EQ(helper.exitStatus(), expected) << how.toStdString();
}

} // namespace

TEST(CrashProcess, EachFailureIsReportedAtTheNextLaunchOnce)
{
    struct Case
    {
        QString how;
        QString event;
        QString source;
        QProcess::ExitStatus exit = QProcess::CrashExit;
    };
    // "stall" and "hang" both have to give a hang event, although the first process ends by a
    // crash and the second exits normally: how the process ended does not decide the event.
    const QList<Case> cases = {
        {QStringLiteral("throw"), QStringLiteral("crash"), QStringLiteral("nsexception")},
        {QStringLiteral("segv"), QStringLiteral("crash"), QStringLiteral("metrickit")},
        {QStringLiteral("stall"), QStringLiteral("hang"), QStringLiteral("metrickit")},
        {QStringLiteral("hang"), QStringLiteral("hang"), QStringLiteral("metrickit"), QProcess::NormalExit},
    };
    BackendTestEnv env;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how.toStdString());
        // A new folder for each case, so no record or buffered event passes from one failure to
        // the next.
        QTemporaryDir dir;
        runHelper(c.how, dir.path(), c.exit);
        const auto sent = nextLaunch(env, dir.path());
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].first, c.event);
        const QJsonObject& p = sent[0].second;
        EXPECT_EQ(p.value(QStringLiteral("source")), c.source);
        EXPECT_EQ(p.value(QStringLiteral("appVersion")).toString(), u"1.0");
        EXPECT_EQ(p.value(QStringLiteral("build")).toString(), u"7");
        const QJsonArray frames = p.value(QStringLiteral("frames")).toArray();
        if (c.how == u"throw") {
            EXPECT_EQ(p.value(QStringLiteral("exceptionName")).toString(), u"std::runtime_error");
            EXPECT_FALSE(frames.isEmpty());
            EXPECT_FALSE(QJsonDocument(p).toJson().contains("a failure nobody expected")); // the reason stays home
        } else if (c.how == u"segv") {
            // 11 is SIGSEGV on Linux.
            EXPECT_EQ(p.value(QStringLiteral("signal")), 11);
            ASSERT_FALSE(frames.isEmpty());
            // The top frame has to lie in the helper's own binary, where the fault happened,
            // written as binary name plus hexadecimal offset.
            EXPECT_TRUE(frames[0].toString().startsWith(u"telemetry_crash_helper+0x"))
                << frames[0].toString().toStdString();
            EXPECT_FALSE(p.value(QStringLiteral("binaries"))
                             .toObject()
                             .value(QStringLiteral("telemetry_crash_helper"))
                             .toString()
                             .isEmpty());
            EXPECT_FALSE(p.value(QStringLiteral("arch")).toString().isEmpty());
        } else {
            // The main thread's stack where it hung: the helper's own code among the
            // system's, and the helper among the binaries.
            EXPECT_GE(p.value(QStringLiteral("hangSeconds")).toDouble(), 0.3);
            EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [](const QJsonValue& f) {
                return f.toString().startsWith(u"telemetry_crash_helper+0x");
            })) << QJsonDocument(frames).toJson().toStdString();
            EXPECT_FALSE(p.value(QStringLiteral("binaries"))
                             .toObject()
                             .value(QStringLiteral("telemetry_crash_helper"))
                             .toString()
                             .isEmpty());
            EXPECT_FALSE(p.contains(QStringLiteral("framesTruncated")));
        }
        // The same folder again: a record that was not removed, or an event still in the buffer
        // file, would be sent a second time here.
        EXPECT_TRUE(nextLaunch(env, dir.path()).isEmpty()); // the launch after that has nothing to say
    }
}
