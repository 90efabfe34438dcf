/*
 * Checks how a recording is uploaded for transcription and how each outcome is reported. The
 * multipart body and its boundary are tested directly as bytes; the rest goes through the fake
 * backend, which is scripted with a reply before an upload is sent and afterwards asked what it
 * received. Failures are compared by their description, since that text carries the status and the
 * server's message.
 */
#include "voice/WhisperService.h"
#include "support/BackendTestEnv.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(WhisperMultipart, BytesWithAndWithoutPrompt)
{
    // The length is given because the data starts with a zero byte; read as a C string it would be
    // empty.
    const QByteArray audio("\x00\x01\xFFm4a", 6);
    const QByteArray head = "--B\r\n"
                            "Content-Disposition: form-data; name=\"audio\"; filename=\"pendro-voice-X.m4a\"\r\n"
                            "Content-Type: audio/mp4\r\n\r\n"
                            + audio + "\r\n";
    // An empty prompt adds no part at all: the closing boundary follows the audio directly.
    EXPECT_EQ(WhisperService::multipartBody("B", u"pendro-voice-X.m4a"_s, audio, {}), head + "--B--\r\n");
    // The prompt goes byte for byte: no trimming, no escaping.
    EXPECT_EQ(WhisperService::multipartBody("B", u"pendro-voice-X.m4a"_s, audio, u" Atlas \"é\"\r\n"_s),
              head
                  + "--B\r\nContent-Disposition: form-data; name=\"prompt\"\r\n\r\n Atlas \"\xC3\xA9\"\r\n\r\n"
                    "--B--\r\n");
}

TEST(WhisperMultipart, BoundaryIsPendroAndAnUpperCaseUuid)
{
    const QByteArray b = WhisperService::newBoundary();
    EXPECT_TRUE(b.startsWith("pendro-"));
    // 7 characters of prefix and 36 of a UUID with its hyphens but no braces.
    EXPECT_EQ(b.size(), 7 + 36);
    // Upper-casing changes the prefix too, so it is put back; the two are then equal only if the
    // UUID had no lower-case letter.
    EXPECT_EQ(b, b.toUpper().replace("PENDRO-", "pendro-"));
}

// Gives each test a small file to upload, in a temporary directory that goes with the fixture. The
// local QFile closes at the end of the constructor, so the bytes are on disk before a test sends
// them.
class WhisperServiceTest : public ::testing::Test
{
protected:
    WhisperServiceTest()
    {
        path = dir.filePath(u"pendro-voice-0F4C.m4a"_s);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("audio bytes");
    }

    // Uploads the fixture's file and returns the finished result. The callback keeps the tokens it
    // is given in `refused`, so a test can see whether and with what it ran.
    WhisperService::Result send(const QString& prompt = {})
    {
        return finish(WhisperService::transcribe(env.ctx, path, prompt, [this](const QString& t) { refused << t; }));
    }

    QTemporaryDir dir;
    QString path;
    BackendTestEnv env;
    QStringList refused;
};

TEST_F(WhisperServiceTest, UploadsTheFormWithTokenAndReturnsTheTranscriptUntrimmed)
{
    const QString token = env.signIn();
    env.backend.script("POST", u"/voice/transcribe"_s,
                       {FakeBackend::Reply::json(200, QJsonObject{{u"transcript"_s, u" start email "_s}})});
    const auto result = send(u"Recent task titles: Email."_s);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value(), u" start email "_s);

    const auto sent = env.backend.requests("POST", "/voice/transcribe");
    ASSERT_EQ(sent.size(), 1);
    const QByteArray type = sent[0].header("content-type").value_or(QByteArray());
    ASSERT_TRUE(type.startsWith("multipart/form-data; boundary=pendro-"));
    // Takes everything after the equals sign, so quotes around the boundary would make it 45 long
    // instead of 43.
    const QByteArray boundary = type.mid(type.indexOf('=') + 1);
    // The test server hands multipart bodies over as parts; the bytes are checked above.
    EXPECT_EQ(boundary.size(), 7 + 36);
    EXPECT_EQ(sent[0].header("x-client"), QByteArray("macos"));
    EXPECT_EQ(sent[0].bearerToken(), token);
}

TEST_F(WhisperServiceTest, FailuresAndTheirTexts)
{
    env.signIn();
    struct Case
    {
        FakeBackend::Reply reply;
        QString description;
    };
    // The server's message is used when the error body has one, cut to 200 characters, and a fixed
    // text stands in for a body that is not JSON. A 200 without a transcript field, or with an
    // array instead of an object, also fails.
    const QList<Case> cases{
        {FakeBackend::Reply::error(400, u"bad audio"_s), u"Transcribe failed (400): bad audio"_s},
        {FakeBackend::Reply{FakeBackend::Reply::Kind::Respond, 400, "plain", "text/plain", {}},
         u"Transcribe failed (400): request failed"_s},
        {FakeBackend::Reply::error(400, QString(300, u'x')), u"Transcribe failed (400): "_s + QString(200, u'x')},
        {FakeBackend::Reply::json(200, QJsonObject{{u"text"_s, u"hi"_s}}), u"Transcribe response was not valid JSON"_s},
        {FakeBackend::Reply::json(200, QByteArray(R"(["hi"])")), u"Transcribe response was not valid JSON"_s},
    };
    for (const Case& c : cases) {
        env.backend.script("POST", u"/voice/transcribe"_s, {c.reply});
        const auto result = send();
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(WhisperService::errorDescription(result.error()), c.description);
    }
    // 5xx is not retried: one attempt, the request layer's error.
    env.backend.clearRequests();
    // The five uploads of the table were cleared just before, so the count below is that of this
    // upload alone.
    env.backend.script("POST", u"/voice/transcribe"_s, {FakeBackend::Reply::error(503, u"busy"_s)});
    const auto busy = send();
    ASSERT_FALSE(busy.ok());
    EXPECT_EQ(busy.error().kind, BackendError::Kind::Transport);
    EXPECT_EQ(busy.error().transport.status, 503);
    EXPECT_EQ(env.backend.requests("POST", "/voice/transcribe").size(), 1);
}

// A 401 gets the same kind of text as other refusals, and in addition the callback runs once with
// the token that was sent.
TEST_F(WhisperServiceTest, A401RunsTheSessionExpiryWithTheTokenSent)
{
    const QString token = env.signIn();
    env.backend.script("POST", u"/voice/transcribe"_s, {FakeBackend::Reply::error(401, u"expired"_s)});
    const auto result = send();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(WhisperService::errorDescription(result.error()), u"Transcribe failed (401): expired"_s);
    EXPECT_EQ(refused, QStringList{token});
}

TEST_F(WhisperServiceTest, NoTokenOrPlainHttpSendsNothing)
{
    // Not signed in yet, so the missing token is what gets reported.
    EXPECT_EQ(WhisperService::errorDescription(send().error()), u"Sign in required for voice transcription"_s);
    env.signIn();
    // An empty base URL is refused with the same text as a plain HTTP one.
    for (const QString& base : {u"http://127.0.0.1:1"_s, QString()}) {
        env.ctx.baseUrl = base;
        EXPECT_EQ(WhisperService::errorDescription(send().error()), u"Refusing to upload audio over plain HTTP"_s);
    }
    EXPECT_EQ(env.backend.requestCount(), 0);
}

TEST_F(WhisperServiceTest, WarmUpIsAHeadWithoutToken)
{
    // Signed in on purpose: the header missing below then shows that the token is left out, not
    // that there was none.
    env.signIn();
    WhisperService::warmUp(env.ctx);
    // warmUp gives no result to wait for, so the test waits for the request to arrive.
    ASSERT_TRUE(env.backend.waitForRequests(1));
    const auto sent = env.backend.requests();
    EXPECT_EQ(sent[0].method, "HEAD");
    EXPECT_EQ(sent[0].path, "/health");
    EXPECT_FALSE(sent[0].hasHeader("authorization"));
}
