// What the backend and the next launch read: every request the app sends over
// HTTPS and every record it leaves on disk for later, held against the forms
// typed by hand into tests/fixtures/wire (the keys, which are required, and the
// form of each value). One table: each file, and what makes its messages.
#include "store/StoreProjects.h"
#include "store/TaskLifecycle.h"
#include "sync/SyncFixture.h"

#include "backend/AIService.h"
#include "backend/ProfileUpload.h"
#include "platform/JsonFields.h"
#include "platform/SettingsKeys.h"
#include "support/WireForms.h"
#include "telemetry/Analytics.h"
#include "telemetry/CrashReporter.h"
#include "telemetry/VoiceAnalytics.h"
#include "voice/WhisperService.h"
#include "voice/parse/VoiceParseService.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>

namespace {

// Gives an undefined value when the file cannot be opened or holds no valid JSON. Put into a list
// in "stored", that value still counts as an entry, so it gets past the check for an empty list
// and is left to WireForms::problems().
QJsonValue readJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonValue::Undefined;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    return doc.isArray() ? QJsonValue(doc.array()) : doc.isObject() ? QJsonValue(doc.object()) : QJsonValue::Undefined;
}

// The methods are steps of one scenario, run in order by the single test over the same store,
// account and fake backend. Requests pile up in the backend's log, while records from disk are
// copied into "stored" at the moment they exist. The test compares both with the fixtures only
// after the last step.
class WireTest : public SyncFixture
{
protected:
    void SetUp() override
    {
        SyncFixture::SetUp();
        outboxSends = true;
    }

    // Signs in through the backend's one-time code, as the sign-in page does.
    void signInByCode()
    {
        const QString email = QStringLiteral("ada@example.com");
        // An ASSERT here leaves only this method, not the test, which is why the test checks the
        // token afterwards. The code must have been sent before lastCode() can return it.
        ASSERT_TRUE(finish(auth->sendCode(email)));
        const auto session = finish(auth->verifyCode(email, env.backend.lastCode(email)));
        ASSERT_TRUE(session);
        token = session->token;
    }

    // Every kind of change the store and the dictionary send, sent.
    void changeEverything()
    {
        // Starting the second task while the first is running makes the switch whose log entry,
        // the last one, is given a reason below.
        const QString first = *store->lifecycle().startTask(QStringLiteral("Write the report"));
        const QString second = *store->lifecycle().startTask(QStringLiteral("Review"));
        store->lifecycle().setSwitchReason(store->switchLogs().last().id, QStringLiteral("meeting"));
        const QString project = store->projects().createTag(QStringLiteral("Client"));
        store->projects().assignTag(second, project);
        // The deletions come after the task and the project have been created and used, so
        // creation, assignment and removal all take place.
        store->lifecycle().deleteTask(first);
        store->projects().deleteTag(project);
        const QString term = dictionary->addEntry(QStringLiteral("Pendro"), QStringLiteral("the app"));
        dictionary->removePersonalEntry(term);
        // terms that stay, one of a project in use: the stored dictionary and the pull have them
        const QString design = store->projects().createTag(QStringLiteral("Design"));
        dictionary->addEntry(QStringLiteral("Kubernetes"), QString());
        dictionary->addProjectEntry(design, QStringLiteral("Figma"), QStringLiteral("the tool"));
        // The active project and the save come before the setting is read below, so the stored
        // copy includes them.
        dictionary->setActiveTagId(design);
        dictionary->save();
        // Operations are sent in the background; without this wait the next step could begin
        // before their requests are in the backend's log.
        ASSERT_TRUE(waitFor([&] { return outbox->pendingCount() == 0; }));
        // A setting that was never written becomes an empty object, so it reaches the comparison
        // as a record without keys instead of going unnoticed.
        stored[QStringLiteral("dictionaries-setting")] = {
            QJsonDocument::fromJson(defaults->data(SettingsKeys::dictionaries).value_or(QByteArray())).object()};
    }

    void pullAndListen()
    {
        // the answer as its reader takes it: every key the reader's list names
        const PullResult answer = finish(sync->pull());
        // Checked first because the value below exists only in a successful answer.
        ASSERT_TRUE(answer.ok()) << answer.error().message.toStdString();
        stored[QStringLiteral("sync-pull-answer")] = {JsonFields::toObject(answer.value())};
        finish(store->reconciler().refreshFromServer());
        // The two dates travel in the query, and that is how the test tells this request from the
        // whole pull made just before.
        finish(store->reconciler().pullRange(QStringLiteral("2025-03-01"), QStringLiteral("2025-03-04")));
        store->reconciler().connectSSE();
        // A stream stays open and has no end to wait for, so the step is done once the backend
        // counts one listener.
        ASSERT_TRUE(env.backend.waitForStreams(1));
    }

    void accountAndAssistant()
    {
        // Only the role and the source are set here, not the use case, so the profile goes out
        // with two of its three answers.
        defaults->setString(SettingsKeys::profileRole, QStringLiteral("engineer"));
        defaults->setString(SettingsKeys::profileSource, QStringLiteral("friend"));
        defaults->setBool(SettingsKeys::profilePendingSync, true);
        ProfileUpload profile({&env.ctx, defaults.get()});
        finish(profile.upload(token));
        ASSERT_TRUE(finish(auth->changeName(token, QStringLiteral("Ada L."))));

        AIService ai({&env.ctx, {}});
        EXPECT_TRUE(finish(ai.query(QStringLiteral("Where did my week go?"))));
        EXPECT_TRUE(finish(ai.dailySummary(QStringLiteral("2025-03-04"))));
        EXPECT_TRUE(finish(ai.narrative(QStringLiteral("2025-03-01"), QStringLiteral("2025-03-04"))));
    }

    void voice()
    {
        VoiceParseService parser({&env.ctx, dictionary, {}});
        // first() needs a task in the list; changeEverything() deletes one of the two it starts
        // and leaves "Review".
        const TaskModel& running = store->tasks().first();
        EXPECT_TRUE(finish(parser.parse(QStringLiteral("switch to review"),
                                        {{running.id, running.title, 1, running.isActive, running.status}})));

        const QString recording = dir.filePath(QStringLiteral("pendro-voice-0F4C.m4a"));
        QFile file(recording);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Filler of 512 equal bytes, not audio. The file is closed before transcribe() is given
        // its path, so all of it is on disk by then.
        file.write(QByteArray(512, '\x01'));
        file.close();
        // The transcript is not checked; this call is made for the request it sends.
        finish(WhisperService::transcribe(env.ctx, recording, QStringLiteral("Review, Write the report")));
        WhisperService::warmUp(env.ctx);
        // warmUp() hands back nothing to wait for, so the backend's log is polled for its request.
        ASSERT_TRUE(waitFor([&] { return !env.backend.requests("HEAD", "/health").isEmpty(); }));

        VoiceCommandRecord command;
        command.transcript = QStringLiteral("switch to review");
        command.action = QStringLiteral("switch");
        command.taskTitle = QStringLiteral("Review");
        command.method = QStringLiteral("exact");
        command.confidence = 0.9;
        command.resolvedLocally = true;
        command.latencyMs = 120;
        command.transcribeMs = 340;
        command.audioBytes = 4096;
        const QString voiceBuffer = dir.filePath(QStringLiteral("voice/") + VoiceAnalytics::bufferFileName);
        // The recorder's file lies in a subfolder that does not exist yet.
        QDir().mkpath(QFileInfo(voiceBuffer).path());
        VoiceAnalytics recorder(voiceBuffer, &env.ctx);
        recorder.record(command);
        // Read between record() and flush(), while the command is still waiting to be uploaded.
        stored[QStringLiteral("voice-analytics-buffer")] = {readJson(voiceBuffer)};
        recorder.flush();
        // Both conditions are needed: nothing is in flight before an upload begins either, and a
        // request already logged may still be waiting for its answer.
        ASSERT_TRUE(waitFor([&] {
            return recorder.inFlightCount() == 0 && !env.backend.requests("POST", "/analytics/voice").isEmpty();
        }));
    }

    // Product events, and the crashes and the hang of earlier runs reported at the
    // next launch; the buffer as a recorder that never uploads keeps it.
    void telemetry()
    {
        const QString offlineBuffer = dir.filePath(QStringLiteral("offline/") + Analytics::bufferFileName);
        QDir().mkpath(QFileInfo(offlineBuffer).path());
        {
            // Built without a network context, unlike the recorders in the loop below. The block
            // ends its life before the file is read, so anything written on destruction is
            // included.
            Analytics offline(offlineBuffer);
            offline.log(QStringLiteral("screen_view"), {{QStringLiteral("page"), QStringLiteral("home")}});
            offline.log(QStringLiteral("app_open"));
            offline.buffered();
        }
        stored[QStringLiteral("analytics-buffer")] = {readJson(offlineBuffer)};

        // Each run gets its own process, since the crash must not take the test down with it, and
        // its own folder, so that one run's records are not mistaken for another's.
        for (const char* how : {"throw", "segv", "stall"}) {
            const QString folder = dir.filePath(QStringLiteral("crash-") + QLatin1String(how));
            QDir().mkpath(folder);
            QProcess helper;
            // Passes the helper's error output through to the test's own, where it helps when a
            // run goes wrong.
            helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            helper.start(QStringLiteral(TELEMETRY_CRASH_HELPER), {QLatin1String(how), folder});
            ASSERT_TRUE(helper.waitForStarted());
            // Allows 60,000 ms, twice QProcess's default.
            ASSERT_TRUE(helper.waitForFinished(60000));
            // A helper that exits normally has not crashed, so its folder would prove nothing.
            // This holds for "stall" too, which must also end in a crash.
            ASSERT_EQ(helper.exitStatus(), QProcess::CrashExit) << how;
            const QString crumb = folder + QStringLiteral("/") + CrashReporter::breadcrumbFileName;
            // Copied before the reporter below starts work on the same folder. No single run has
            // to leave both kinds of file, but if none of the three leaves a breadcrumb, or none a
            // hang record, the comparison at the end finds an empty list and fails.
            if (QFile::exists(crumb))
                stored[QStringLiteral("crash-breadcrumb")].append(readJson(crumb));
            const QString hang = folder + QStringLiteral("/") + CrashReporter::hangRecordFileName;
            if (QFile::exists(hang))
                stored[QStringLiteral("hang-record")].append(readJson(hang));

            // Stands for the next launch, on the folder the crashed run left behind. It is
            // declared before the reporter, which keeps a pointer to it, and so is destroyed after
            // it.
            Analytics analytics({folder + QStringLiteral("/") + Analytics::bufferFileName, defaults.get(), &env.ctx,
                                 QStringLiteral("1.0")});
            CrashReporter reporter({&analytics, folder, QStringLiteral("1.0"), QStringLiteral("7")});
            reporter.reportPendingCrash();
            analytics.log(QStringLiteral("app_open"));
            analytics.flush();
            // An event moves from the buffer to being in flight and then is done, so both counts
            // must be zero before the recorder is destroyed; reported() finds only what has
            // reached the backend.
            ASSERT_TRUE(waitFor([&] { return analytics.bufferedCount() == 0 && analytics.inFlightCount() == 0; }));
        }
    }

    // Operations as the outbox keeps them while they wait: with a body and without.
    void queueWhileHeld()
    {
        // Paused before the changes, or the operations could be sent and gone before their rows
        // are read. Nothing resumes the queue, so this step has to follow those that wait for it
        // to empty.
        outbox->drain().setPaused(true);
        const QString held = *store->lifecycle().startTask(QStringLiteral("Held"));
        store->lifecycle().deleteTask(held);
        // A second connection to the same database, so the rows come from the file and not from
        // what the outbox holds in memory.
        SqliteUserDefaults file(dir.filePath(QStringLiteral("defaults.sqlite")));
        const QString userId = file.string(SettingsKeys::authUserId).value_or(QString());
        // Rows are kept per user, so the collection's name needs the id of the account signed in
        // earlier. The callback gets only a view of the bytes and copies them before parsing.
        file.readRows(OutboxRows::collectionForUser(userId), [&](const QString&, QByteArrayView bytes) {
            stored[QStringLiteral("outbox-row")].append(QJsonDocument::fromJson(bytes.toByteArray()).object());
        });
    }

    // The uploaded events' properties, by event name and "source".
    QList<QJsonValue> reported(const QString& event, const QString& source) const
    {
        // Goes through each uploaded batch and its "events" array. An event must match on both
        // name and source, because crashes and hangs can share a source: "metrickit" is used for
        // both. A missing field reads as an empty string and so matches neither.
        QList<QJsonValue> out;
        for (const FakeBackend::Request& r : env.backend.requests("POST", "/analytics/ingest")) {
            for (const QJsonValue& e : r.json().value(QStringLiteral("events")).toArray()) {
                const QJsonObject props = e[QStringLiteral("props")].toObject();
                if (e[QStringLiteral("event")].toString() == event
                    && props.value(QStringLiteral("source")).toString() == source)
                    out.append(props);
            }
        }
        return out;
    }

    QString token;
    // Each key must equal a fixture's name. The values are lists because a record can be met
    // several times, as breadcrumbs are over the helper's runs, and every one of them is compared.
    QMap<QString, QList<QJsonValue>> stored; // what a stored-record file describes, by its name
};

} // namespace

TEST_F(WireTest, EveryRequestAndStoredRecordHasTheKeysAndFormsPeersRead)
{
    makeStore();
    signInByCode();
    ASSERT_FALSE(token.isEmpty());
    // An ASSERT inside a step only returns from that step; this macro stops the test too, so later
    // steps do not run on a half-made state.
    ASSERT_NO_FATAL_FAILURE(changeEverything());
    ASSERT_NO_FATAL_FAILURE(pullAndListen());
    ASSERT_NO_FATAL_FAILURE(accountAndAssistant());
    ASSERT_NO_FATAL_FAILURE(voice());
    ASSERT_NO_FATAL_FAILURE(telemetry());
    ASSERT_NO_FATAL_FAILURE(queueWhileHeld());
    // These come last because the steps before them need the account and its token. Both calls
    // take the token directly and do not pass through the outbox, which is still paused.
    EXPECT_TRUE(finish(auth->deleteAccount(token)));
    finish(auth->logout(token));

    // Taken from the uploaded events rather than from disk, so telemetry() must have finished its
    // uploads. The signal and hang reports share a source and differ in the event's name.
    stored[QStringLiteral("crash-report-exception")] = reported(QStringLiteral("crash"), QStringLiteral("nsexception"));
    stored[QStringLiteral("crash-report-signal")] = reported(QStringLiteral("crash"), QStringLiteral("metrickit"));
    stored[QStringLiteral("hang-report")] = reported(QStringLiteral("hang"), QStringLiteral("metrickit"));

    // The whole pull and the ranged one share a route; the query tells them apart.
    const QMap<QString, std::function<bool(const FakeBackend::Request&)>> only = {
        {QStringLiteral("sync-pull"), [](const FakeBackend::Request& r) { return r.query.isEmpty(); }},
        {QStringLiteral("sync-pull-range"), [](const FakeBackend::Request& r) { return !r.query.isEmpty(); }},
    };

    QStringList described;
    for (const WireForms::Golden& golden : WireForms::all()) {
        SCOPED_TRACE(golden.name.toStdString());
        described << golden.name;
        if (golden.isRequest()) {
            // A request belongs to a fixture when its method and path match and, for the names
            // listed above, its query does as well. The pull from 2025-03-01 to 2025-03-04 has a
            // query, so it counts for "sync-pull-range" and not for "sync-pull".
            QList<FakeBackend::Request> sent;
            for (const FakeBackend::Request& r : env.backend.requests())
                if (golden.names(r.method, r.path) && (!only.contains(golden.name) || only[golden.name](r)))
                    sent.append(r);
            // Without this, a fixture whose request is no longer sent would pass with nothing
            // compared.
            EXPECT_FALSE(sent.isEmpty()) << "nothing was sent";
            for (const FakeBackend::Request& r : sent) {
                // Joined into one list, so a failure shows the payload's and the headers' problems
                // together, with at most the first 600 bytes of the body.
                const QStringList found =
                    WireForms::payloadProblems(golden, r) + WireForms::headerProblems(golden, r, token);
                EXPECT_EQ(found, QStringList()) << r.body.left(600).constData();
            }
            continue;
        }
        // Fixtures for reported events describe their properties under "props"; those for stored
        // records describe the whole value under "content".
        const QJsonValue form = golden.text.contains(QStringLiteral("props"))
                                    ? golden.text.value(QStringLiteral("props"))
                                    : golden.text.value(QStringLiteral("content"));
        // value() leaves the map as it is, where operator[] would add an empty entry for a missing
        // name.
        const QList<QJsonValue> values = stored.value(golden.name);
        EXPECT_FALSE(values.isEmpty()) << "nothing was stored or reported";
        for (const QJsonValue& value : values)
            EXPECT_EQ(WireForms::problems(form, value, golden.name), QStringList());
    }
    // The opposite direction: a record collected under a name that no fixture has would otherwise
    // never be compared.
    for (const QString& name : stored.keys())
        EXPECT_TRUE(described.contains(name)) << name.toStdString() << " has no file";
    // Read last so that it covers the whole run, including the account's deletion and the logout.
    EXPECT_EQ(env.backend.violations(), QStringList());
}
