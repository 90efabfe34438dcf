/*
 * Checks a sentence-embedding model from two sides. The fixture's tests run the installed model,
 * compare its token ids and sentence likeness with fixed numbers and watch its weight mappings,
 * and they skip when it cannot be loaded. The plain tests write small or broken model folders into
 * temporary directories and expect a null result with a reason, or check which folder is chosen.
 * The fixture's tests share one model object, so a test that hands its pages back leaves the same
 * object to the next.
 */
#include "embedding/UseLiteEmbedding.h"

#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace {

// Dividing by both lengths takes the scale of the vectors out of the result. The loop runs over
// a's size, so b must be at least as long. A zero vector gives NaN, which EXPECT_NEAR does not
// accept.
double cosine(const EmbeddingVector& a, const EmbeddingVector& b)
{
    double dot = 0, aa = 0, bb = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        dot += a[i] * b[i];
        aa += a[i] * a[i];
        bb += b[i] * b[i];
    }
    return dot / std::sqrt(aa * bb);
}

class UseLiteEmbeddingTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Here release() gives up the smart pointer's ownership, so the object lives in the static
        // pointer until TearDownTestSuite deletes it. It is not the model's own release(), which
        // hands pages back. A failed load leaves null.
        model = UseLiteEmbedding::load(UseLiteEmbedding::defaultModelDir(), &loadError).release();
    }
    static void TearDownTestSuite()
    {
        delete model;
        model = nullptr;
    }
    void SetUp() override
    {
        // Skipping here keeps the test body from running, which is why the tests use model without
        // a null check.
        if (!model)
            GTEST_SKIP() << "USE-lite model files not installed (run scripts/setup): " << loadError.toStdString();
    }

    static inline UseLiteEmbedding* model = nullptr;
    static inline QString loadError;
};

struct GoldenTokens
{
    const char* text;
    QList<int> ids;
};

TEST_F(UseLiteEmbeddingTest, TokenizesLikeTheReference)
{
    // Ids are compared in order and number. A word may take several: the three words of "stop the
    // timer" give four ids.
    const GoldenTokens cases[] = {
        {"switch to a different task", {2587, 10, 11, 334, 3150}},
        {"stop the timer", {630, 9, 99, 93}},
        {"auth flow refactor", {11, 194, 128, 1807, 137, 5381, 121}},
        {"move on to the email thing", {652, 25, 10, 9, 1428, 271}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(model->tokenize(QString::fromUtf8(c.text)), c.ids) << c.text;
}

struct GoldenCosine
{
    const char* a;
    const char* b;
    double cosine;
};

TEST_F(UseLiteEmbeddingTest, SentenceLikenessMatchesTheReference)
{
    // The scores measure likeness of wording and topic, not agreement: "stop the timer" is nearer
    // to "start the timer" (0.839) than to "pause for now" (0.515). With the tolerance of 0.002,
    // 0.741 accepts 0.739 to 0.743.
    const GoldenCosine cases[] = {
        {"auth flow refactor", "refactoring the authentication flow", 0.741},
        {"stop the timer", "pause for now", 0.515},
        {"what is the weather like today", "switch to a different task", 0.083},
        {"stop the timer", "start the timer", 0.839},
    };
    for (const auto& c : cases) {
        const auto a = model->vector(QString::fromUtf8(c.a));
        const auto b = model->vector(QString::fromUtf8(c.b));
        // Stops the test when either vector is missing, since both are dereferenced next.
        ASSERT_TRUE(a && b);
        EXPECT_NEAR(cosine(*a, *b), c.cosine, 0.002) << c.a << " / " << c.b;
    }
}
} // namespace

namespace {

double length(const EmbeddingVector& v)
{
    double s = 0;
    for (double x : v)
        s += x * x;
    return std::sqrt(s);
}

TEST_F(UseLiteEmbeddingTest, GivesUnitVectorsForOddInput)
{
    for (const QString& text :
         {QString(), QStringLiteral("\U0001F600\U0001F680"), QStringLiteral("I'm caf\u00e9 \u00fcber \U0001F600")}) {
        const auto v = model->vector(text);
        ASSERT_TRUE(v) << text.toStdString();
        EXPECT_EQ(v->size(), UseLiteEmbedding::dimensions);
        EXPECT_NEAR(length(*v), 1.0, 1e-5) << text.toStdString();
    }
    // Characters the vocabulary lacks become one unknown token per run.
    const QList<int> ids = model->tokenize(QStringLiteral("\U0001F600\U0001F680"));
    // Id 0 is the unknown token. Two emoji in a row must give a single 0; other ids may stand in
    // the list, so its full content is not compared.
    EXPECT_TRUE(ids.contains(0));
    EXPECT_EQ(ids.count(0), 1);
}

// Sums the resident size of the mapped shards and puts their full mapped size in mappedKb, both in
// kB. When smaps cannot be opened it returns -1 and leaves mappedKb as it was, so callers set that
// first.
qint64 residentShardKb(qint64* mappedKb)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    qint64 residentKb = 0;
    *mappedKb = 0;
    bool inShard = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        // A mapping's header line has an address range with a dash and no ": ", while the detail
        // lines below it read like "Rss:   4 kB". Each header decides anew whether the details
        // after it belong to a shard.
        if (!line.isEmpty() && !line.endsWith(':') && line.contains('-') && !line.contains(": ")) {
            inShard = line.contains("group1-shard");
            continue;
        }
        // "Rss:    4096 kB" is squeezed to single spaces and split, so item 1 is "4096". A missing
        // item counts as 0.
        if (inShard && line.startsWith("Rss:"))
            residentKb += line.simplified().split(' ').value(1).toLongLong();
        // Matching from the start of the line keeps KernelPageSize and MMUPageSize out of the sum.
        if (inShard && line.startsWith("Size:"))
            *mappedKb += line.simplified().split(' ').value(1).toLongLong();
    }
    return residentKb;
}

// The weights' files are mapped and read as they lie, never written: a release
// gives their pages back to the file, and the next sentence reads them again.
TEST_F(UseLiteEmbeddingTest, TheWeightFilesAreHandedBackOnRelease)
{
    const QString text = QStringLiteral("switch to writing the quarterly report");
    // Computing a vector first brings the weights into memory; without it there would be no
    // resident pages to see released.
    const auto before = model->vector(text);
    ASSERT_TRUE(before);
    qint64 mappedKb = 0;
    EXPECT_GT(residentShardKb(&mappedKb), 10'000) << "the dense layers are read from the mapping";
    // This reads the value that the call in the line above stored. If nothing were mapped, the
    // small resident size expected after the release would prove nothing.
    ASSERT_GT(mappedKb, 20'000) << "the weights were not mapped from their files";

    model->release();
    EXPECT_LT(residentShardKb(&mappedKb), 1'000) << " of " << mappedKb;
    // Exact equality, with no tolerance: pages read back from the file must hold the same weights.
    EXPECT_EQ(model->vector(text), before);
}

// Shards that cannot be mapped where they fall (a size off the page) are read in
// among mapped ones, and the vectors come out the same.
TEST_F(UseLiteEmbeddingTest, ShardsReadInAmongMappedOnesGiveTheSameVectors)
{
    QTemporaryDir dir;
    const QString from = UseLiteEmbedding::defaultModelDir();
    QFile manifestFile(from + QStringLiteral("/model.json"));
    ASSERT_TRUE(manifestFile.open(QIODevice::ReadOnly));
    QJsonObject root = QJsonDocument::fromJson(manifestFile.readAll()).object();
    QJsonArray manifests = root.value(QStringLiteral("weightsManifest")).toArray();
    QJsonObject manifest = manifests.at(0).toObject();
    // The shards are joined in manifest order. The tensor list is kept unchanged below, so the new
    // parts must add up to these same bytes in the same order.
    QByteArray weights;
    for (const QJsonValue& path : manifest.value(QStringLiteral("paths")).toArray()) {
        QFile shard(from + QLatin1Char('/') + path.toString());
        ASSERT_TRUE(shard.open(QIODevice::ReadOnly));
        weights += shard.readAll();
    }
    // a mapped first shard, then odd sizes: read in, until the end
    QJsonArray paths;
    // The first part ends at 16384, a multiple of 4096. The second ends at 16384 + 1000003 =
    // 1016387, which is 579 bytes past a page boundary and not a multiple of 4, so the third part
    // starts off the page and a float may be split between two files.
    const qsizetype sizes[] = {4 * 4096, 1'000'003};
    for (qsizetype at = 0, i = 0; at < weights.size(); ++i) {
        // Part 0 takes the first size and the later ones the second; the last is cut to the bytes
        // that remain.
        const qsizetype size = std::min(sizes[std::min<qsizetype>(i, 1)], weights.size() - at);
        const QString name = QStringLiteral("part%1").arg(i);
        QFile part(dir.filePath(name));
        ASSERT_TRUE(part.open(QIODevice::WriteOnly));
        ASSERT_EQ(part.write(weights.mid(at, size)), size);
        paths.append(name);
        at += size;
    }
    // Qt's JSON objects and arrays are values, so the changed manifest must be put back into the
    // array, and the array into the root.
    manifest.insert(QStringLiteral("paths"), paths);
    manifests.replace(0, manifest);
    root.insert(QStringLiteral("weightsManifest"), manifests);
    QFile written(dir.filePath(QStringLiteral("model.json")));
    ASSERT_TRUE(written.open(QIODevice::WriteOnly));
    written.write(QJsonDocument(root).toJson());
    // The file object lives until the test ends, so without closing it here load could read a
    // manifest whose tail is still buffered.
    written.close();
    ASSERT_TRUE(QFile::copy(from + QStringLiteral("/vocab.json"), dir.filePath(QStringLiteral("vocab.json"))));

    QString error;
    const auto resharded = UseLiteEmbedding::load(dir.path(), &error);
    ASSERT_TRUE(resharded) << error.toStdString();
    for (const char* text : {"auth flow refactor", "stop the timer"}) {
        // The first round uses freshly loaded weights, the second the state after release().
        for (int twice = 0; twice < 2; ++twice) { // after the pages were handed back, too
            EXPECT_EQ(resharded->vector(QString::fromUtf8(text)), model->vector(QString::fromUtf8(text))) << text;
            resharded->release();
        }
    }
}

TEST_F(UseLiteEmbeddingTest, ClipsLongInputToItsFirstTokens)
{
    QStringList words;
    for (int i = 0; i < 200; ++i)
        words.append(QStringLiteral("word%1").arg(i));
    const QString text = words.join(QLatin1Char(' '));
    const QList<int> ids = model->tokenize(text);
    EXPECT_EQ(ids.size(), 128);
    // A text of just the first 40 words begins with the same ids, which shows that the front of
    // the input is kept and the tail dropped.
    EXPECT_EQ(ids.mid(0, 5), model->tokenize(words.mid(0, 40).join(QLatin1Char(' '))).mid(0, 5));
    const auto v = model->vector(text);
    ASSERT_TRUE(v);
    EXPECT_NEAR(length(*v), 1.0, 1e-5);
}

TEST_F(UseLiteEmbeddingTest, RefusesShardsThatDisagreeWithTheManifest)
{
    QTemporaryDir dir;
    const QString from = UseLiteEmbedding::defaultModelDir();
    for (const QString& name : QDir(from).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(from + QLatin1Char('/') + name, dir.filePath(name)));
    QFile shard(dir.filePath(QStringLiteral("group1-shard7of7")));
    // Four bytes are one float32, the smallest whole-value shortfall. Only the copy is cut, not
    // the installed shard.
    ASSERT_TRUE(shard.resize(shard.size() - 4));
    QString error;
    EXPECT_EQ(UseLiteEmbedding::load(dir.path(), &error), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("model.json needs"))) << error.toStdString();
}

// A failed ASSERT here leaves this helper but not the calling test. An existing file is replaced,
// and it is closed on return, so the caller can load it at once.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// These need no model: they show what happens where it is missing or broken.
TEST(UseLiteEmbeddingFiles, MissingFilesMakeNoEmbedding)
{
    QTemporaryDir dir;
    QString error;
    EXPECT_EQ(UseLiteEmbedding::load(dir.path(), &error), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("vocab.json"))) << error.toStdString();
    // provider returns a callable; the second pair of parentheses invokes it, and it too must give
    // null.
    EXPECT_EQ(UseLiteEmbedding::provider(dir.path())(), nullptr);
}

TEST(UseLiteEmbeddingFiles, ManifestMayNameOnlyFilesBesideIt)
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("vocab.json")), R"([["\ufffd",0],["a",-1]])");
    writeFile(
        dir.filePath(QStringLiteral("model.json")),
        R"({"weightsManifest":[{"paths":["../secret"],"weights":[{"name":"x","shape":[1],"dtype":"float32"}]}]})");
    QString error;
    EXPECT_EQ(UseLiteEmbedding::load(dir.path(), &error), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("unexpected file"))) << error.toStdString();

    // Replaces the manifest from the first half; the reused error string must now carry the new
    // reason.
    writeFile(dir.filePath(QStringLiteral("model.json")), "not json");
    EXPECT_EQ(UseLiteEmbedding::load(dir.path(), &error), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("no weights manifest"))) << error.toStdString();
}

// A model folder whose manifest lists `weights` over one shard of `shardBytes` zero bytes.
void writeModel(const QString& dir, const QByteArray& weights, qsizetype shardBytes)
{
    writeFile(dir + QStringLiteral("/vocab.json"), R"([["\ufffd",0],["a",-1]])");
    // The weights argument is the inside of the JSON array: objects joined by commas, without the
    // brackets.
    writeFile(dir + QStringLiteral("/model.json"),
              R"({"weightsManifest":[{"paths":["shard"],"weights":[)" + weights + "]}]}");
    writeFile(dir + QStringLiteral("/shard"), QByteArray(shardBytes, '\0'));
}

// Sizes in a model folder are data from disk: whatever they say, the model is
// refused with one log line instead of allocating, reading or writing out of bounds.
TEST(UseLiteEmbeddingFiles, RefusesBadSizesWithoutCrashing)
{
    // An empty shape means one element, so this tensor needs 4 bytes.
    const QByteArray scalar =
        R"({"name":"module_apply_default/Encoder_en/hidden_layers/l2_normalize/Maximum/y","shape":[],"dtype":"float32"})";
    struct Case
    {
        const char* name;
        QByteArray weights;
        qsizetype shardBytes;
    };
    // 268435456 is 2^28, so two such dimensions make 2^56 elements. Times 255 that passes the
    // signed 64-bit range; times 64 it is 2^62, and two of those add up to 2^63, just past it. In
    // the offset case, 255 * 2^56 + 1 + 2^56 wraps to 1 in 64 bits: one float, exactly the 4 bytes
    // in the shard, so an unchecked sum would look right. 4294967296 is 2^32, which becomes 0 when
    // cut to 32 bits. The truncated shard has 12 bytes where four floats need 16.
    const Case cases[] = {
        {"shape whose product overflows", R"({"name":"x","shape":[268435456,268435456,255],"dtype":"float32"})", 4},
        {"shape larger than the shard data", R"({"name":"x","shape":[268435456,268435456],"dtype":"float32"})", 4},
        {"tensor sizes that overflow when added",
         R"({"name":"x","shape":[268435456,268435456,64],"dtype":"float32"},)"
         R"({"name":"y","shape":[268435456,268435456,64],"dtype":"float32"})",
         4},
        {"offset past the end",
         R"({"name":"x","shape":[268435456,268435456,255],"dtype":"float32"},)" + scalar
             + R"(,{"name":"y","shape":[268435456,268435456],"dtype":"float32"})",
         4},
        {"negative dimension", R"({"name":"x","shape":[-1],"dtype":"float32"})", 4},
        {"huge dimension", R"({"name":"x","shape":[4294967296],"dtype":"float32"})", 4},
        {"fractional dimension", R"({"name":"x","shape":[1.5],"dtype":"float32"})", 4},
        {"truncated shard", R"({"name":"x","shape":[4],"dtype":"float32"})", 12},
        {"shard longer than the manifest says", R"({"name":"x","shape":[1],"dtype":"float32"})", 8},
        {"scalar with no data", scalar, 0},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        writeModel(dir.path(), c.weights, c.shardBytes);
        QString error;
        EXPECT_EQ(UseLiteEmbedding::load(dir.path(), &error), nullptr) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;

        // Created after the direct load, so the single line counted below belongs to the
        // provider's call.
        LogCapture log(QtInfoMsg);
        EXPECT_EQ(UseLiteEmbedding::provider(dir.path())(), nullptr) << c.name;
        EXPECT_EQ(log.lines().size(), 1) << c.name;
    }

    QTemporaryDir dir;
    // Tensor and shard agree here, so once the manifest is replaced by a cut-off one, that is the
    // sole reason to refuse.
    writeModel(dir.path(), scalar, 4);
    writeFile(dir.filePath(QStringLiteral("model.json")), "{\"weightsManifest\":[{\"paths\":[\"shard\"]");
    QString error;
    EXPECT_EQ(UseLiteEmbedding::load(dir.path(), &error), nullptr) << "a manifest that is not JSON";
    EXPECT_FALSE(error.isEmpty());
}

// Sets environment variables for one scope and puts back what was there.
class ScopedEnv
{
public:
    ~ScopedEnv()
    {
        // Undone in reverse, so a variable set twice ends at its first saved value.
        // PENDRO_MODELS_DIR below goes back to "/tmp/somewhere" and then to what it was before the
        // test.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                qputenv(it->first, *it->second);
            else
                qunsetenv(it->first);
        }
    }
    void set(const char* name, const QString& value) // an empty value unsets
    {
        // Saved before the change. No value means the variable was unset, which differs from set
        // but empty.
        m_saved.push_back({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, QFile::encodeName(value));
    }

private:
    // The names are kept as pointers, not copied, so they must outlive this object; string
    // literals do.
    std::vector<std::pair<const char*, std::optional<QByteArray>>> m_saved;
};

TEST(UseLiteEmbeddingFiles, ModelFolderFollowsTheEnvironment)
{
    QTemporaryDir data;
    const QString own = data.filePath(QStringLiteral("Pendro/models/use-lite"));
    ASSERT_TRUE(QDir().mkpath(own));
    // An empty JSON object is enough, because the folder is chosen here without loading the model.
    writeFile(own + QStringLiteral("/model.json"), "{}");

    // Declared after the temporary directory, so the environment is restored before that directory
    // is deleted.
    ScopedEnv env;
    env.set("PENDRO_MODELS_DIR", QStringLiteral("/tmp/somewhere"));
    env.set("XDG_DATA_HOME", data.path());
    EXPECT_EQ(UseLiteEmbedding::defaultModelDir(), QStringLiteral("/tmp/somewhere/use-lite"));
    env.set("PENDRO_MODELS_DIR", QString());
    EXPECT_EQ(UseLiteEmbedding::defaultModelDir(), own);
}

// Where the app takes the model from: the user's own copy wins when there is one,
// else the copy shipped beside the executable.
TEST(UseLiteEmbeddingFiles, TheUsersOwnModelWinsOverTheShippedOne)
{
    enum Folder { None, User, Shipped };
    struct Case
    {
        const char* name;
        bool user;
        // The folder exists but has no model.json; it is the file, not the folder, that makes a
        // copy count.
        bool userEmptyFolder;
        bool shipped;
        Folder expected;
    };
    const Case cases[] = {
        {"only the shipped folder", false, false, true, Shipped},
        {"only the user's", true, false, false, User},
        {"both: the user's", true, false, true, User},
        {"a user's folder without a model: the shipped one", false, true, true, Shipped},
        {"none: unavailable", false, false, false, None},
    };
    for (const Case& c : cases) {
        QTemporaryDir root;
        const QString userHome = root.filePath(QStringLiteral("user"));
        const QString shippedData = root.filePath(QStringLiteral("share/pendro"));
        const QString user = userHome + QStringLiteral("/Pendro/models/use-lite");
        const QString shipped = shippedData + QStringLiteral("/models/use-lite");
        if (c.user || c.userEmptyFolder)
            ASSERT_TRUE(QDir().mkpath(user));
        if (c.user)
            writeFile(user + QStringLiteral("/model.json"), "{}");
        if (c.shipped) {
            ASSERT_TRUE(QDir().mkpath(shipped));
            writeFile(shipped + QStringLiteral("/model.json"), "{}");
        }
        const QString found = UseLiteEmbedding::findModelDir(userHome, shippedData);
        EXPECT_EQ(found, c.expected == User ? user : c.expected == Shipped ? shipped : QString()) << c.name;
        if (c.expected == None) {
            // With no copy found the path is empty, and load must say there is no model rather
            // than name a missing file.
            QString error;
            EXPECT_EQ(UseLiteEmbedding::load(found, &error), nullptr) << c.name;
            EXPECT_TRUE(error.startsWith(QStringLiteral("no model"))) << error.toStdString();
        }
    }
}

// The same program started by someone else (a fresh HOME, nothing in its data
// folder) still has the model the build ships beside it.
TEST(UseLiteEmbeddingFiles, AProcessWithAFreshHomeFindsTheShippedModel)
{
    if (!QFileInfo::exists(QStringLiteral(PENDRO_MODELS_SOURCE_DIR "/use-lite/model.json")))
        GTEST_SKIP() << "scripts/setup has not fetched the sentence model into " PENDRO_MODELS_SOURCE_DIR;
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The changes go to the child's environment alone. The two variables removed next could
    // otherwise lead it to a model outside the fresh home.
    env.insert(QStringLiteral("HOME"), home.path());
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    env.remove(QStringLiteral("PENDRO_MODELS_DIR"));
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(MODEL_PROBE_HELPER), {});
    ASSERT_TRUE(probe.waitForFinished(-1));
    const QString out = QString::fromLocal8Bit(probe.readAllStandardOutput()).trimmed();
    ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    // Both sides are resolved to canonical paths, so symbolic links or ".." in one of them do not
    // matter.
    EXPECT_EQ(QFileInfo(out).canonicalFilePath(),
              QFileInfo(QStringLiteral(PENDRO_SHIPPED_DATA_DIR "/models/use-lite")).canonicalFilePath());
}

} // namespace
