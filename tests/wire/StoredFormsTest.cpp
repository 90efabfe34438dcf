// What an earlier build left on disk, read by this one: the outbox's rows, the
// voice analytics buffer and the settings, as tests/fixtures/stored holds them. A
// key renamed in the code no longer finds what is stored, and fails here.
#include "backend/ProfileUpload.h"
#include "platform/Paths.h"
#include "platform/SettingsKeys.h"
#include "platform/SqliteUserDefaults.h"
#include "store/SyncOutbox.h"
#include "support/ManualClock.h"
#include "telemetry/VoiceAnalytics.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened comes back as an empty array, the same as an empty file. The tests
// notice it by what they read from it: the outbox and voice tests compare a count first, and the
// settings test stops on an empty object.
QByteArray stored(const char* name)
{
    QFile file(QStringLiteral(PENDRO_FIXTURES_DIR "/stored/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class StoredForms : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() makes gtest skip the test body but still run TearDown(), so
        // no test works on a missing directory or a closed database.
        ASSERT_TRUE(dir.isValid());
        Paths::setAppDataDirForTesting(dir.path());
        defaults = std::make_unique<SqliteUserDefaults>(dir.filePath(QStringLiteral("defaults.sqlite")));
        ASSERT_TRUE(defaults->isOpen());
    }
    // The directory is set through a static call, so it would outlive this fixture and leave the
    // next test with the path of a folder already removed.
    void TearDown() override { Paths::setAppDataDirForTesting(QString()); }

    // Declared before the database so that it is destroyed after it: members go in reverse order,
    // and the SQLite file is closed before its folder is deleted.
    QTemporaryDir dir;
    // Noon UTC is later than every time in the expected rows. The latest, 11:15:02.500, lies 44
    // minutes and 57.5 seconds before it.
    ManualClock clock{QDateTime::fromString(QStringLiteral("2025-03-04T12:00:00Z"), Qt::ISODate), QTimeZone::utc()};
    std::unique_ptr<SqliteUserDefaults> defaults;
};

} // namespace

// Each row under its operation's id in the signed-in user's queue; rows of the
// earliest builds lack the failure count and the dropped project.
TEST_F(StoredForms, OutboxRowsAreQueuedAsTheyWereWritten)
{
    // The key is spelled out rather than taken from SettingsKeys, so a renamed constant cannot
    // hide the change. The id must be stored before the outbox is built and must match the one in
    // the collection's name below.
    defaults->setString(QStringLiteral("pendro.auth.userId"), QStringLiteral("5E4D3C2B-1A09-4F8E-9D7C-6B5A4F3E2D1C"));
    const QString collection = QStringLiteral("sync-outbox:5E4D3C2B-1A09-4F8E-9D7C-6B5A4F3E2D1C");
    // A final newline makes split() return an empty last piece, which is skipped. Each row is
    // parsed only to find its id; what is stored is the fixture's own bytes, not a new
    // serialization.
    for (const QByteArray& row : stored("sync-outbox-rows.jsonl").split('\n')) {
        if (!row.isEmpty())
            defaults->putRow(collection, QJsonDocument::fromJson(row).object().value(QStringLiteral("id")).toString(),
                             row);
    }
    SyncOutbox outbox(SyncOutbox::Dependencies{.defaults = defaults.get(), .clock = &clock});

    struct Expected
    {
        const char* id;
        const char* method;
        const char* path;
        // std::nullopt stands for an operation without a body, as the DELETE is. It does not
        // compare equal to an empty body.
        std::optional<QByteArray> body;
        const char* entityId;
        const char* createdAt;
        qint64 serverFailures;
        std::optional<QDateTime> failingSince;
        bool droppedTag;
    };
    // Bodies are compared byte for byte, so key order and spacing count. The POST names its entity
    // inside the body, while the DELETE and the PATCH carry it as the last part of the path.
    const Expected expected[] = {
        {"9E2B4C6D-1A3F-4E5B-8D7C-6A5B4C3D2E1F", "POST", "/tasks",
         QByteArray(R"({"colorIndex":2,"id":"7A1C3E5B-2D4F-4A6B-8C9D-0E1F2A3B4C5D","title":"Write the report"})"),
         "7A1C3E5B-2D4F-4A6B-8C9D-0E1F2A3B4C5D", "2025-03-04T09:15:02.125Z", 2,
         QDateTime::fromString(QStringLiteral("2025-03-04T11:15:02.500Z"), Qt::ISODateWithMs), true},
        {"C4D5E6F7-8A9B-4C0D-9E1F-2A3B4C5D6E7F", "DELETE", "/tags/3F2E1D0C-9B8A-4765-8432-10FEDCBA9876", std::nullopt,
         "3F2E1D0C-9B8A-4765-8432-10FEDCBA9876", "2025-03-04T09:16:40.000Z", 0, std::nullopt, false},
        {"0A1B2C3D-4E5F-4061-8273-8495A6B7C8D9", "PATCH", "/tasks/7A1C3E5B-2D4F-4A6B-8C9D-0E1F2A3B4C5D",
         QByteArray(R"({"status":"done"})"), "7A1C3E5B-2D4F-4A6B-8C9D-0E1F2A3B4C5D", "2025-03-04T09:17:00.500Z", 0,
         std::nullopt, false},
    };
    // The three expected ids differ, so an equal count together with each id found below leaves no
    // room for an extra row.
    ASSERT_EQ(outbox.ops().size(), std::size(expected));
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.id);
        // Rows are looked up by id, so this test does not pin the order in which the outbox holds
        // them.
        const auto op = std::find_if(outbox.ops().cbegin(), outbox.ops().cend(),
                                     [&](const SyncOutbox::Op& o) { return o.id == QLatin1String(e.id); });
        // Stops before the end iterator would be dereferenced.
        ASSERT_NE(op, outbox.ops().cend());
        EXPECT_EQ(op->method, QLatin1String(e.method));
        EXPECT_EQ(op->path, QLatin1String(e.path));
        EXPECT_EQ(op->body, e.body);
        EXPECT_EQ(op->entityId, QLatin1String(e.entityId));
        EXPECT_EQ(op->createdAt, QLatin1String(e.createdAt));
        EXPECT_EQ(op->serverFailures, e.serverFailures);
        // Times are compared as instants, not as text, so the milliseconds count but the way the
        // zone is written does not.
        EXPECT_EQ(op->serverFailingSince, e.failingSince);
        EXPECT_EQ(op->droppedTag, e.droppedTag);
    }
}

// Both records, the second without the optional figures.
TEST_F(StoredForms, TheVoiceAnalyticsBufferIsReadWhole)
{
    // The recorder works on a copy, so whatever it writes back cannot change the fixture.
    const QString path = dir.filePath(QStringLiteral("voice-analytics-buffer.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(stored("voice-analytics-buffer.json"));
    // Closing flushes what QFile still buffers; the recorder opens the path itself and might
    // otherwise find only part of it.
    file.close();

    VoiceAnalytics recorder(path);
    // Fatal, because the checks below index entries 0 and 1.
    ASSERT_EQ(recorder.bufferedCount(), 2);
    const VoiceCommandRecord& first = recorder.buffered()[0];
    EXPECT_EQ(first.id, QStringLiteral("1F2E3D4C-5B6A-4798-8A7B-6C5D4E3F2A1B"));
    EXPECT_EQ(first.timestamp, QStringLiteral("2025-03-04T09:15:02Z"));
    EXPECT_EQ(first.transcript, QStringLiteral("switch to review"));
    EXPECT_EQ(first.action, QStringLiteral("switch"));
    EXPECT_EQ(first.taskTitle, QStringLiteral("Review"));
    EXPECT_EQ(first.method, QStringLiteral("exact"));
    EXPECT_DOUBLE_EQ(first.confidence, 0.9);
    EXPECT_TRUE(first.resolvedLocally);
    EXPECT_FALSE(first.llmFallback);
    EXPECT_EQ(first.latencyMs, 120);
    EXPECT_EQ(first.transcribeMs, 340);
    EXPECT_EQ(first.audioBytes, 4096);
    const VoiceCommandRecord& second = recorder.buffered()[1];
    EXPECT_EQ(second.action, QStringLiteral("none"));
    EXPECT_EQ(second.method, QStringLiteral("ignored"));
    EXPECT_TRUE(second.llmFallback);
    EXPECT_EQ(second.latencyMs, 870);
    // A missing figure has to stay missing: a 0 here would fail, as it would pass for a
    // measurement.
    EXPECT_EQ(second.transcribeMs, std::nullopt);
    EXPECT_EQ(second.audioBytes, std::nullopt);
}

// Every key the app reads is one an earlier build wrote, and what was stored under
// it is what the app now reads.
TEST_F(StoredForms, EverySettingIsReadUnderTheKeyItWasWrittenUnder)
{
    const QJsonObject settings = QJsonDocument::fromJson(stored("settings.json")).object();
    // Unreadable or invalid JSON gives an empty object, and every later check would then fail for
    // the same single reason.
    ASSERT_FALSE(settings.isEmpty());
    for (auto it = settings.begin(); it != settings.end(); ++it) {
        const QJsonValue v = it.value();
        // The JSON type picks the setter. Numbers go in as integers, and toInteger() gives 0 for
        // one with a fraction. Whatever is neither boolean nor number goes through toString(),
        // which is empty for arrays and objects, so structured settings have to be text in the
        // fixture.
        if (v.isBool())
            defaults->setBool(it.key(), v.toBool());
        else if (v.isDouble())
            defaults->setInteger(it.key(), v.toInteger());
        else
            defaults->setString(it.key(), v.toString());
    }

    // Kept by hand: a key added here needs an entry in settings.json, and an entry there needs its
    // key here, or one of the two comparisons below fails.
    const QString keys[] = {
        SettingsKeys::authUserId,          SettingsKeys::authEmail,          SettingsKeys::authName,
        SettingsKeys::onboardingCompleted, SettingsKeys::profileRole,        SettingsKeys::profileUseCase,
        SettingsKeys::profileSource,       SettingsKeys::profilePendingSync, SettingsKeys::hotkeyModifiers,
        SettingsKeys::voiceEnabled,        SettingsKeys::voicePauseMedia,    SettingsKeys::waylandHotkeyNoticeShown,
        SettingsKeys::menuBarEnabled,      SettingsKeys::dictionaries,       SettingsKeys::themeMode,
        SettingsKeys::analyticsAnonId,
    };
    QStringList read;
    for (const QString& key : keys) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_TRUE(settings.contains(key)) << "no earlier build wrote this key";
        EXPECT_TRUE(defaults->value(key)) << "nothing stored under it is read";
        read << key;
    }
    // QJsonObject::keys() is sorted, so the list has to be as well. Comparing whole lists also
    // catches a key listed twice, which the checks in the loop would let through.
    read.sort();
    EXPECT_EQ(read, settings.keys()) << "a stored key no key of the app reads";

    // And what a reader makes of them.
    EXPECT_EQ(
        ProfileUpload::payload(*defaults),
        (ProfileUpload::Body{QStringLiteral("engineer"), QStringLiteral("client work"), QStringLiteral("friend")}));
    EXPECT_EQ(defaults->integer(SettingsKeys::hotkeyModifiers), 12);
    EXPECT_EQ(defaults->boolean(SettingsKeys::menuBarEnabled), false);
}
