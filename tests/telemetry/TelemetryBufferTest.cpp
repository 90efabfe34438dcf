// The rules both analytics recorders share (their buffer file and what each
// upload answer does to a batch), checked on each of them.
#include "telemetry/Analytics.h"
#include "telemetry/VoiceAnalytics.h"

#include "platform/SqliteUserDefaults.h"
#include "support/BackendTestEnv.h"
#include "support/SparseFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using Reply = FakeBackend::Reply;

namespace {

// The product-analytics recorder, on its own thread.
struct ProductRecorder
{
    // The typed tests read these statics through their type parameter, so both recorder structs
    // must offer them under the same names.
    static inline const QString fileName = Analytics::bufferFileName;
    static constexpr const char* uploadPath = "/analytics/ingest";
    static constexpr bool voice = false;
    // an entry without its ids
    static constexpr const char* entryMissingAField =
        R"([{"id": "A", "ts": "2025-01-01T00:00:00Z", "platform": "macos", "event": "x", "propsJSON": ""}])";

    // The path is a parameter, not the fixture's, because the damaged-file test builds its
    // recorders over folders of its own.
    ProductRecorder(const QString& path, BackendTestEnv& env, UserDefaults& defaults)
        : recorder(Analytics::Dependencies{path, &defaults, &env.ctx})
    {
    }
    void recordOne() { recorder.log(QStringLiteral("update_check")); }
    void flush() { recorder.flush(); }
    void reset() { recorder.reset(); }
    qsizetype bufferedCount() const { return recorder.bufferedCount(); }
    qsizetype inFlightCount() const { return recorder.inFlightCount(); }

    Analytics recorder;
};

// The voice-command recorder, on the main thread.
struct VoiceRecorder
{
    static inline const QString fileName = VoiceAnalytics::bufferFileName;
    static constexpr const char* uploadPath = "/analytics/voice";
    static constexpr bool voice = true;
    static constexpr const char* entryMissingAField = R"([{"id": "A", "transcript": "start"}])";

    // Takes the user defaults and ignores them, so that make() can build either recorder from the
    // same three arguments.
    VoiceRecorder(const QString& path, BackendTestEnv& env, UserDefaults&) : recorder(path, &env.ctx) {}
    void recordOne()
    {
        VoiceCommandRecord e;
        e.transcript = QStringLiteral("start writing");
        e.action = QStringLiteral("start");
        e.taskTitle = QStringLiteral("Write report");
        e.method = QStringLiteral("keyword");
        e.latencyMs = 12;
        recorder.record(e);
    }
    void flush() { recorder.flush(); }
    // Runs the pending events after the reset, so that work still queued from one round of a test
    // is done before the next round records anything.
    void reset()
    {
        recorder.reset();
        QCoreApplication::processEvents();
    }
    qsizetype bufferedCount() const { return recorder.bufferedCount(); }
    qsizetype inFlightCount() const { return recorder.inFlightCount(); }

    VoiceAnalytics recorder;
};

// Takes the file name, the recorder type and the upload path from its parameter, so that one test
// body serves both recorders. A recorder made in a test body is destroyed before these members, so
// the environment and defaults it points to outlive it.
template <typename Recorder> struct TelemetryBufferTest : ::testing::Test
{
    QString path() const { return dir.filePath(Recorder::fileName); }
    std::unique_ptr<Recorder> make() { return std::make_unique<Recorder>(path(), env, defaults); }
    QList<FakeBackend::Request> uploads() const { return env.backend.requests("POST", Recorder::uploadPath); }

    BackendTestEnv env;
    QTemporaryDir dir;
    // Must stay below dir, whose path its initialiser uses.
    SqliteUserDefaults defaults{dir.filePath(QStringLiteral("defaults.sqlite"))};
};

using Recorders = ::testing::Types<ProductRecorder, VoiceRecorder>;
TYPED_TEST_SUITE(TelemetryBufferTest, Recorders);

} // namespace

TYPED_TEST(TelemetryBufferTest, AnUnreadableFileCountsAsEmptyAndItsBytesAreKept)
{
    // Three depths of damage: text that is no JSON, valid JSON with an object where the array of
    // entries belongs, and an array whose entry lacks fields.
    const QList<QByteArray> damaged = {"not json", R"({"events": []})", TypeParam::entryMissingAField};
    for (const QByteArray& bytes : damaged) {
        // A fresh folder for each case, hiding the fixture's own, so that exactly one set-aside
        // file can be expected.
        QTemporaryDir dir;
        const QString path = dir.filePath(TypeParam::fileName);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        TypeParam recorder(path, this->env, this->defaults);
        EXPECT_EQ(recorder.bufferedCount(), 0) << bytes.constData();
        const QStringList kept = QDir(dir.path()).entryList({TypeParam::fileName + QStringLiteral(".damaged-*")});
        ASSERT_EQ(kept.size(), 1) << bytes.constData();
        QFile copy(dir.filePath(kept.first()));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), bytes);
        EXPECT_FALSE(QFile::exists(path)) << "kept aside, the damage is not read again";
    }
}

// A buffer file far larger than any buffer (1 GB, most of it never written) is
// not read at the start nor whole at all: it is set aside under a name of its
// own, costing no copy, and the next start finds nothing to read.
TYPED_TEST(TelemetryBufferTest, AHugeFileIsSetAsideUnreadAndNotReadAgain)
{
    // The shift is done in 64 bits and gives 1,073,741,824 bytes, the same type as the file size
    // it is compared with.
    const qint64 huge = qint64(1) << 30;
    ASSERT_TRUE(makeSparseFile(this->path(), huge));
    const qint64 memoryBefore = peakMemory();

    auto recorder = this->make();
    EXPECT_EQ(QFileInfo(this->path()).size(), huge) << "the start does not touch it";
    // Asking for the count is what makes the recorder deal with the file, so the checks on the
    // folder have to come after it.
    EXPECT_EQ(recorder->bufferedCount(), 0);
    // The allowance is 268,435,456, a quarter of the file's size, so loading the whole file would
    // exceed it.
    EXPECT_LT(peakMemory() - memoryBefore, 256 << 20) << "never read whole";
    EXPECT_FALSE(QFile::exists(this->path()));
    const QStringList kept = QDir(this->dir.path()).entryList({TypeParam::fileName + QStringLiteral(".damaged-*")});
    ASSERT_EQ(kept.size(), 1);
    EXPECT_LT(allocatedBytes(this->dir.filePath(kept.first())), 1 << 20) << "no copy of its gigabyte";

    recorder->recordOne();
    EXPECT_EQ(recorder->bufferedCount(), 1);
    // This resets the unique_ptr and so destroys the recorder; it does not call the recorder's own
    // reset(), which would empty the buffer the next start is meant to read.
    recorder.reset();
    EXPECT_EQ(this->make()->bufferedCount(), 1) << "the next start reads the new buffer only";
}

// Product events refused as malformed are dropped: kept, they would go out first
// for ever and hold back every newer one. Voice records are kept whatever the
// answer; their cap bounds the buffer.
TYPED_TEST(TelemetryBufferTest, EachAnswerKeepsOrDropsTheBatch)
{
    struct Case
    {
        Reply reply;
        bool keptByProduct, keptByVoice;
    };
    // The two columns differ for the refusals 400, 403, 404, 408, 413 and 422: after a 413, for
    // example, the product buffer is empty while the voice buffer still holds both records. A 401,
    // a 429, the two server errors, a dropped connection and a redirect keep the batch in both.
    const QList<Case> cases = {
        {Reply::error(401, "who"), true, true},
        {Reply::error(429, "slow"), true, true},
        {Reply::error(500, "busy"), true, true},
        {Reply::error(503, "busy"), true, true},
        {Reply::drop(), true, true},
        {Reply::json(302), true, true},
        {Reply::error(400, "bad"), false, true},
        {Reply::error(403, "no"), false, true},
        {Reply::error(404, "gone"), false, true},
        {Reply::error(408, "slow"), false, true},
        {Reply::error(413, "large"), false, true},
        {Reply::error(422, "bad"), false, true},
        {Reply::json(200), false, false},
        {Reply::json(202), false, false},
    };
    const QString token = this->env.signIn();
    auto recorder = this->make();
    for (const Case& c : cases) {
        // Clears what the previous answer left behind. Without it, the two records kept after the
        // 401 would make four in the 429 round.
        recorder->reset();
        this->env.backend.clearRequests();
        recorder->recordOne();
        recorder->recordOne();
        this->env.backend.script("POST", TypeParam::uploadPath, {c.reply});
        recorder->flush();
        // The request is waited for first, because a count of zero in flight is just as true
        // before an upload has begun as after its answer was handled.
        ASSERT_TRUE(processEventsUntil([&] { return this->uploads().size() == 1; })) << c.reply.status;
        ASSERT_TRUE(processEventsUntil([&] { return recorder->inFlightCount() == 0; })) << c.reply.status;
        const bool kept = TypeParam::voice ? c.keptByVoice : c.keptByProduct;
        EXPECT_EQ(recorder->bufferedCount(), kept ? 2 : 0) << c.reply.status;
        EXPECT_EQ(this->uploads().first().bearerToken(), token);
    }
}
