/*
 * Turns an English text into a 512-number vector with a small two-layer transformer run on the
 * CPU. load() reads the vocabulary and the manifest, lays the weight shards end to end in one
 * memory range and resolves each tensor to a pointer into it; a missing file or a wrong shape
 * makes it return null. vector() then encodes the text to token ids, runs both layers through
 * runLayer(), averages over the tokens and scales the result. release() gives weight pages back
 * between uses, while the pointers stay valid.
 */
#include "embedding/UseLiteEmbedding.h"

#include "embedding/UseLiteKernels.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QtEndian>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>

// The info threshold keeps the message about a missing model visible by default, while debug
// output stays off.
Q_LOGGING_CATEGORY(lcUseLite, "pendro.embedding", QtInfoMsg)

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the weight files hold little-endian floats");

namespace {

const QString encodePrefix = QStringLiteral("module_apply_default/Encoder_en/KonaTransformer/Encode/");
const QString modulePrefix = QStringLiteral("module/Encoder_en/KonaTransformer/Encode/");

// Tokens enter 256 wide and leave the first layer 512 wide. Both widths must divide by the number
// of heads, giving 64 and 128 numbers per head.
constexpr int embeddingWidth = 256;
constexpr int modelWidth = 512;
constexpr int ffnWidth = 1536;
constexpr int heads = 4;

struct TensorInfo
{
    // Counted in elements because both accepted types take 4 bytes: element 1000 starts at byte
    // 4000.
    qsizetype offset; // in 4-byte elements
    qsizetype count;
    QList<qsizetype> shape;
};

bool fail(QString* error, const QString& message)
{
    // Returns false so that a bool function can report and leave in one statement; callers who do
    // not want the text may pass null.
    if (error)
        *error = message;
    return false;
}

} // namespace

// Borrowed pointers into the model's mapped range, plus a few copied scalars. They own nothing and
// are valid only while that mapping exists.
struct UseLiteEmbedding::Weights
{
    struct Layer
    {
        int width = 0; // of the attention
        const float* lnScale = nullptr;
        const float* lnBias = nullptr;
        const float* qkv = nullptr;
        const float* qkvBias = nullptr;
        float queryScale = 0;
        const float* out = nullptr;
        const float* outBias = nullptr;
        const float* dense = nullptr; // layer 0 only: projects the input up for the residual
        const float* denseBias = nullptr;
        const float* ffnLnScale = nullptr;
        const float* ffnLnBias = nullptr;
        const float* conv1 = nullptr;
        const float* conv1Bias = nullptr;
        const float* conv2 = nullptr;
        const float* conv2Bias = nullptr;
    };

    const float* embeddings = nullptr;
    int vocabularyRows = 0;
    const float* timingScales = nullptr; // 128 inverse timescales
    Layer layers[2];
    float layerNormEpsilon = 0;
    const float* poolWeights = nullptr;
    const float* poolBias = nullptr;
    float normalizeEpsilon = 0;
};

// Weights is complete only in this file, so the constructor and the destructor that handle its
// unique_ptr are defined here.
UseLiteEmbedding::UseLiteEmbedding() : m_w(std::make_unique<Weights>()) {}

UseLiteEmbedding::~UseLiteEmbedding() = default;

void UseLiteEmbedding::release()
{
    // most parses never reach the encoder: nothing to hand back then
    if (!m_pagesInUse.exchange(false))
        return;
    // The ranges remain mapped, so the tensor pointers still hold; the next access faults the
    // pages in from the shard files.
    for (const auto& [pages, bytes] : m_filePages)
        ::madvise(pages, bytes, MADV_DONTNEED);
}

UseLiteEmbedding::Mapping::~Mapping()
{
    // One call covers the whole range, including shards mapped over parts of it. The base is null
    // when no range was obtained.
    if (base)
        ::munmap(base, bytes);
}

QString UseLiteEmbedding::defaultModelDir()
{
    // A set variable wins without a look at the folder, so a wrong path shows up later as a load
    // error and not as a fallback. With /opt/models the folder is /opt/models/use-lite.
    const QString models = qEnvironmentVariable("PENDRO_MODELS_DIR");
    if (!models.isEmpty())
        return models + QStringLiteral("/use-lite");
    return findModelDir(Paths::userDataHome(), Paths::shippedDataDir());
}

QString UseLiteEmbedding::findModelDir(const QString& userDataHome, const QString& shippedDataDir)
{
    // A folder "holds a model" when its manifest is there: setup moves a verified
    // folder in whole, so a manifest never stands beside missing weights.
    const auto holdsModel = [](const QString& dir) { return QFileInfo(dir + QStringLiteral("/model.json")).isFile(); };
    // An empty base is skipped, as it would otherwise turn into a path at the file system root.
    // The user's own model comes before the shipped one, and an empty result means neither exists.
    if (!userDataHome.isEmpty()) {
        const QString own = userDataHome + QStringLiteral("/Pendro/models/use-lite");
        if (holdsModel(own))
            return own;
    }
    if (!shippedDataDir.isEmpty()) {
        const QString shipped = shippedDataDir + QStringLiteral("/models/use-lite");
        if (holdsModel(shipped))
            return shipped;
    }
    return {};
}

SentenceEmbeddingProvider UseLiteEmbedding::provider(const QString& dir)
{
    // The folder is looked up on each call, not when the provider is made, so a model installed in
    // between is found by the next call.
    return [dir]() -> std::unique_ptr<SentenceEmbedding> {
        const QString from = dir.isEmpty() ? defaultModelDir() : dir;
        QString error;
        std::unique_ptr<UseLiteEmbedding> model = load(from, &error);
        if (!model) {
            qCInfo(lcUseLite) << "no sentence embedding:" << error;
            return nullptr;
        }
        return model;
    };
}

std::unique_ptr<UseLiteEmbedding> UseLiteEmbedding::load(const QString& dir, QString* error)
{
    if (dir.isEmpty()) {
        fail(error, QStringLiteral("no model in %1/Pendro/models/use-lite nor in %2/models/use-lite")
                        .arg(Paths::userDataHome(), Paths::shippedDataDir()));
        return nullptr;
    }
    auto readFile = [&](const QString& name, QByteArray* bytes) {
        QFile file(dir + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly))
            return fail(error, QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
        *bytes = file.readAll();
        return true;
    };

    std::unique_ptr<UseLiteEmbedding> model(new UseLiteEmbedding);

    QByteArray vocabulary;
    if (!readFile(QStringLiteral("vocab.json"), &vocabulary) || !model->m_tokenizer.load(vocabulary, error))
        return nullptr;

    QByteArray manifestBytes;
    if (!readFile(QStringLiteral("model.json"), &manifestBytes))
        return nullptr;
    // Malformed JSON, a missing key or an empty list all end up as an empty object here, since
    // Qt's JSON accessors return undefined values instead of failing. The single check below
    // catches them all. Only the first manifest group is read.
    const QJsonObject manifest = QJsonDocument::fromJson(manifestBytes)
                                     .object()
                                     .value(QStringLiteral("weightsManifest"))
                                     .toArray()
                                     .at(0)
                                     .toObject();
    const QJsonArray paths = manifest.value(QStringLiteral("paths")).toArray();
    const QJsonArray weights = manifest.value(QStringLiteral("weights")).toArray();
    if (paths.isEmpty() || weights.isEmpty()) {
        fail(error, QStringLiteral("model.json has no weights manifest"));
        return nullptr;
    }

    // Where each tensor lies in the concatenated shards. The manifest is data from
    // disk: every size is checked for overflow, and the sum against the shards.
    QHash<QString, TensorInfo> tensors;
    qsizetype elements = 0;
    for (const QJsonValue& value : weights) {
        const QJsonObject w = value.toObject();
        const QString dtype = w.value(QStringLiteral("dtype")).toString();
        if (dtype != QStringLiteral("float32") && dtype != QStringLiteral("int32")) {
            fail(error, QStringLiteral("unsupported weight type %1").arg(dtype));
            return nullptr;
        }
        // The count starts at 1, so an empty shape describes a scalar of one element, while [256,
        // 512] gives 131072. The offset is the sum of the counts so far: if an 8002 by 256 table
        // comes first, the next tensor starts at element 2048512.
        TensorInfo info{elements, 1, {}};
        for (const QJsonValue& dim : w.value(QStringLiteral("shape")).toArray()) {
            const qsizetype d = dim.toInteger(-1);
            // A dimension that is not a whole number arrives as -1 and is refused together with
            // negative ones.
            if (d < 0 || d > (qsizetype(1) << 28) || __builtin_mul_overflow(info.count, d, &info.count)) {
                fail(error, QStringLiteral("bad shape in model.json"));
                return nullptr;
            }
            info.shape.append(d);
        }
        if (__builtin_add_overflow(elements, info.count, &elements)) {
            fail(error, QStringLiteral("model.json describes more weights than can be held"));
            return nullptr;
        }
        tensors.insert(w.value(QStringLiteral("name")).toString(), info);
    }
    qsizetype totalBytes = 0;
    if (__builtin_mul_overflow(elements, qsizetype(sizeof(float)), &totalBytes)) {
        fail(error, QStringLiteral("model.json describes more weights than can be held"));
        return nullptr;
    }

    // Files stay open from the measuring to the mapping or reading further down. Closing them
    // afterwards does no harm, because a mapping outlives its descriptor.
    struct Shard
    {
        std::unique_ptr<QFile> file;
        qint64 size;
    };
    std::vector<Shard> shards;
    qsizetype shardBytes = 0;
    for (const QJsonValue& path : paths) {
        const QString name = path.toString();
        // The manifest names files beside it, nothing else.
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.'))) {
            fail(error, QStringLiteral("model.json names an unexpected file %1").arg(name));
            return nullptr;
        }
        auto file = std::make_unique<QFile>(dir + QLatin1Char('/') + name);
        if (!file->open(QIODevice::ReadOnly)) {
            fail(error, QStringLiteral("cannot read %1: %2").arg(file->fileName(), file->errorString()));
            return nullptr;
        }
        const qint64 size = file->size();
        if (__builtin_add_overflow(shardBytes, size, &shardBytes)) {
            fail(error, QStringLiteral("the weight shards are larger than model.json says"));
            return nullptr;
        }
        shards.push_back({std::move(file), size});
    }
    // Before allocating: the manifest may ask for no more than the shards hold.
    if (shardBytes != totalBytes) {
        fail(error,
             QStringLiteral("the weight shards hold %1 bytes, model.json needs %2").arg(shardBytes).arg(totalBytes));
        return nullptr;
    }

    // One reserved range; a shard that starts on a page and ends on one (or is the
    // last) is mapped over its place, any other is read into it.
    Mapping& data = model->m_data;
    data.base = ::mmap(nullptr, std::size_t(totalBytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data.base == MAP_FAILED) {
        // MAP_FAILED is not null, so it is replaced; the destructor would otherwise try to unmap
        // it.
        data.base = nullptr;
        fail(error, QStringLiteral("no memory for %1 bytes of weights").arg(totalBytes));
        return nullptr;
    }
    data.bytes = std::size_t(totalBytes);
    const qint64 page = ::sysconf(_SC_PAGESIZE);
    char* into = static_cast<char*>(data.base);
    qint64 offset = 0;
    for (std::size_t i = 0; i < shards.size(); ++i) {
        const Shard& shard = shards[i];
        const bool last = i + 1 == shards.size();
        // With 4096-byte pages, shards of 8192, 8192 and 1000 bytes start at 0, 8192 and 16384,
        // and all can be mapped. Were the first 5000 bytes long, it would be read in, and so would
        // the second, which then starts at 5000, off a page boundary.
        const bool mappable = offset % page == 0 && (last || shard.size % page == 0) && shard.size > 0;
        // read-only: a write would make private copies the release below would undo
        const auto map = [&](int protection, int flags, int fd) {
            // MAP_FIXED replaces the reserved pages at exactly this address, which keeps the
            // shards contiguous; a tensor may then be addressed by its offset alone, even across a
            // shard boundary.
            return ::mmap(into, std::size_t(shard.size), protection, MAP_PRIVATE | MAP_FIXED | flags, fd, 0)
                   != MAP_FAILED;
        };
        if (mappable && map(PROT_READ, 0, shard.file->handle())) {
            // its whole pages: nothing writes them, so they can go back to the file
            // and be read from it again (read-in pages would come back as zeros)
            if (const qint64 whole = shard.size / page * page; whole > 0)
                model->m_filePages.push_back({into, std::size_t(whole)});
        } else {
            // a failed mapping may have taken the reserved pages with it
            if (mappable && !map(PROT_READ | PROT_WRITE, MAP_ANONYMOUS, -1)) {
                fail(error, QStringLiteral("no memory for %1 bytes of weights").arg(totalBytes));
                return nullptr;
            }
            // Each read is the size measured above, and those add up to the range.
            if (shard.file->read(into, shard.size) != shard.size) {
                fail(error, QStringLiteral("short read of %1").arg(shard.file->fileName()));
                return nullptr;
            }
        }
        into += shard.size;
        offset += shard.size;
    }
    const auto elementCount = qsizetype(data.bytes / sizeof(float));

    bool ok = true;
    // Looks up a tensor by name and exact shape. A failure returns null and clears the flag but
    // lets the lookups go on, so the error names the first tensor that failed and one check at the
    // end covers them all.
    auto tensor = [&](const QString& name, std::initializer_list<qsizetype> shape) -> const float* {
        const auto it = tensors.constFind(name);
        if (it == tensors.constEnd() || it->shape != QList<qsizetype>(shape) || it->count > elementCount - it->offset) {
            if (ok)
                fail(error, QStringLiteral("model.json lacks %1 of the expected shape").arg(name));
            ok = false;
            return nullptr;
        }
        return model->m_data.data() + it->offset;
    };
    auto scalar = [&](const QString& name) {
        // Zero stands in for a missing scalar only until the check at the end rejects the model.
        const float* p = tensor(name, {});
        return p ? *p : 0.0f;
    };

    Weights& w = *model->m_w;
    const int rows = 8002;
    w.embeddings = tensor(QStringLiteral("module/Embeddings_en"), {rows, embeddingWidth});
    w.vocabularyRows = rows;
    w.timingScales =
        tensor(encodePrefix + QStringLiteral("TransformerStack/Layer_0/AddTimingSignal/TimingSignal/ExpandDims_1"),
               {1, embeddingWidth / 2});
    // Layer 0 works at width 256 and layer 1 at 512, so the combined query, key and value kernel
    // has 768 or 1536 outputs. Both layers write rows of 512.
    for (int l = 0; l < 2; ++l) {
        Weights::Layer& layer = w.layers[l];
        const int width = l == 0 ? embeddingWidth : modelWidth;
        const QString layerName = QStringLiteral("Layer_%1/TransformerLayer/").arg(l);
        const QString e = encodePrefix + layerName;
        const QString stack = encodePrefix + QStringLiteral("TransformerStack/") + layerName;
        const QString m = modulePrefix + layerName;
        const QString concat = QStringLiteral("/ConcatPartitions/concat");
        layer.width = width;
        layer.lnScale =
            tensor(e + QStringLiteral("layer_prepostprocess/layer_norm/layer_norm_scale") + concat, {width});
        layer.lnBias = tensor(e + QStringLiteral("layer_prepostprocess/layer_norm/layer_norm_bias") + concat, {width});
        layer.qkv = tensor(m + QStringLiteral("MultiheadAttention/qkv_transform_single/kernel/part_0"),
                           {1, 1, width, 3 * width});
        layer.qkvBias =
            tensor(e + QStringLiteral("MultiheadAttention/qkv_transform_single/bias") + concat, {3 * width});
        layer.queryScale = scalar(stack + QStringLiteral("MultiheadAttention/mul/y"));
        layer.out = tensor(m + QStringLiteral("MultiheadAttention/output_transform_single/kernel/part_0"),
                           {1, 1, width, modelWidth});
        layer.outBias =
            tensor(e + QStringLiteral("MultiheadAttention/output_transform_single/bias") + concat, {modelWidth});
        // In layer 1 these stay null, which is how runLayer() knows that its input already has the
        // output width.
        if (l == 0) {
            layer.dense = tensor(e + QStringLiteral("dense/kernel") + concat, {embeddingWidth, modelWidth});
            layer.denseBias = tensor(e + QStringLiteral("dense/bias") + concat, {modelWidth});
        }
        layer.ffnLnScale =
            tensor(e + QStringLiteral("FFN/layer_prepostprocess/layer_norm/layer_norm_scale") + concat, {modelWidth});
        layer.ffnLnBias =
            tensor(e + QStringLiteral("FFN/layer_prepostprocess/layer_norm/layer_norm_bias") + concat, {modelWidth});
        layer.conv1 = tensor(stack + QStringLiteral("FFN/conv1/Tensordot/Reshape_1"), {modelWidth, ffnWidth});
        layer.conv1Bias = tensor(e + QStringLiteral("FFN/conv1/bias") + concat, {ffnWidth});
        layer.conv2 = tensor(stack + QStringLiteral("FFN/conv2/Tensordot/Reshape_1"), {ffnWidth, modelWidth});
        layer.conv2Bias = tensor(e + QStringLiteral("FFN/conv2/bias") + concat, {modelWidth});
    }
    // This one value, stored under the second layer, serves every layer normalisation in both
    // layers.
    w.layerNormEpsilon = scalar(
        encodePrefix
        + QStringLiteral("TransformerStack/Layer_1/TransformerLayer/FFN/layer_prepostprocess/layer_norm/Cast/x"));
    w.poolWeights =
        tensor(QStringLiteral("module/Encoder_en/hidden_layers/tanh_layer_0/weights"), {modelWidth, modelWidth});
    w.poolBias = tensor(QStringLiteral("module/Encoder_en/hidden_layers/tanh_layer_0/bias"), {modelWidth});
    w.normalizeEpsilon = scalar(QStringLiteral("module_apply_default/Encoder_en/hidden_layers/l2_normalize/Maximum/y"));
    // Nothing may use the tensor pointers before this point, as any of them can be null.
    if (!ok)
        return nullptr;
    model->release();
    // Token ids index rows of the embedding table, so the vocabulary may have fewer entries than
    // the table but not more.
    if (model->m_tokenizer.size() > rows) {
        fail(error, QStringLiteral("the vocabulary is larger than the embedding table"));
        return nullptr;
    }
    return model;
}

namespace {

// One transformer layer over `tokens` rows of `x` (width layer.width); writes
// `tokens` rows of 512 to `y`.
void runLayer(const auto& layer, float eps, const std::vector<float>& x, int tokens, std::vector<float>& y)
{
    using namespace UseLiteKernels;
    const int width = layer.width;
    const int headWidth = width / heads;

    // Normalises a copy, because the residual further down needs the input as it came in.
    std::vector<float> h(x);
    layerNorm(h.data(), tokens, width, layer.lnScale, layer.lnBias, eps);

    std::vector<float> qkv(std::size_t(tokens) * 3 * width);
    matmul(h.data(), tokens, width, layer.qkv, 3 * width, layer.qkvBias, qkv.data());

    std::vector<float> context(std::size_t(tokens) * width);
    std::vector<double> scores(tokens);
    for (int head = 0; head < heads; ++head) {
        const int at = head * headWidth;
        // Each row holds the queries, then the keys, then the values. In layer 0, at width 256,
        // head 1 finds its 64 queries at 64, its keys at 320 and its values at 576.
        for (int i = 0; i < tokens; ++i) {
            const float* q = qkv.data() + std::size_t(i) * 3 * width + at;
            double highest = -INFINITY;
            for (int j = 0; j < tokens; ++j) {
                const float* k = qkv.data() + std::size_t(j) * 3 * width + width + at;
                float dot = 0;
                for (int d = 0; d < headWidth; ++d)
                    dot += (q[d] * layer.queryScale) * k[d];
                scores[j] = dot;
                highest = std::max(highest, scores[j]);
            }
            double sum = 0;
            for (int j = 0; j < tokens; ++j) {
                // Softmax with the highest score subtracted first, so the largest exponent is 0
                // and cannot overflow, and the sum is at least 1. Scores of 1000 and 999 become 1
                // and about 0.368, hence shares of about 0.73 and 0.27.
                scores[j] = std::exp(scores[j] - highest);
                sum += scores[j];
            }
            float* c = context.data() + std::size_t(i) * width + at;
            for (int d = 0; d < headWidth; ++d)
                c[d] = 0;
            for (int j = 0; j < tokens; ++j) {
                const float p = float(scores[j] / sum);
                const float* v = qkv.data() + std::size_t(j) * 3 * width + 2 * width + at;
                for (int d = 0; d < headWidth; ++d)
                    c[d] += p * v[d];
            }
        }
    }

    std::vector<float> a(std::size_t(tokens) * modelWidth);
    matmul(context.data(), tokens, width, layer.out, modelWidth, layer.outBias, a.data());
    // The input is added back to the attention output. Layer 0 first has to project it from 256 to
    // 512 numbers; layer 1 can add it as it is.
    if (layer.dense) {
        std::vector<float> residual(std::size_t(tokens) * modelWidth);
        matmul(x.data(), tokens, width, layer.dense, modelWidth, layer.denseBias, residual.data());
        for (std::size_t i = 0; i < a.size(); ++i)
            a[i] += residual[i];
    } else {
        for (std::size_t i = 0; i < a.size(); ++i)
            a[i] += x[i];
    }

    // The feed-forward half follows the same pattern: normalise a copy, widen to 1536, cut
    // negatives to zero, narrow to 512 and add the unnormalised values back.
    std::vector<float> f(a);
    layerNorm(f.data(), tokens, modelWidth, layer.ffnLnScale, layer.ffnLnBias, eps);
    std::vector<float> inner(std::size_t(tokens) * ffnWidth);
    matmul(f.data(), tokens, modelWidth, layer.conv1, ffnWidth, layer.conv1Bias, inner.data());
    for (float& v : inner)
        v = std::max(v, 0.0f);
    y.assign(std::size_t(tokens) * modelWidth, 0.0f);
    matmul(inner.data(), tokens, ffnWidth, layer.conv2, modelWidth, layer.conv2Bias, y.data());
    for (std::size_t i = 0; i < y.size(); ++i)
        y[i] += a[i];
}

} // namespace

std::optional<EmbeddingVector> UseLiteEmbedding::vector(const QString& text)
{
    const QList<int> ids = m_tokenizer.encode(text);
    const int tokens = int(ids.size());
    // Text without tokens has no vector; this also keeps the softmax and the average below from
    // working on zero rows.
    if (tokens == 0)
        return std::nullopt;
    const Weights& w = *m_w;
    // Set before the weights are read, so that the next release() knows there are pages to hand
    // back.
    m_pagesInUse = true;

    // The graph adds the token embedding twice: once plain, once with the timing signal.
    std::vector<float> x(std::size_t(tokens) * embeddingWidth);
    const int half = embeddingWidth / 2;
    for (int t = 0; t < tokens; ++t) {
        const int id = ids.at(t);
        if (id < 0 || id >= w.vocabularyRows)
            return std::nullopt;
        const float* e = w.embeddings + std::size_t(id) * embeddingWidth;
        float* row = x.data() + std::size_t(t) * embeddingWidth;
        for (int k = 0; k < embeddingWidth; ++k) {
            // The first 128 columns take the sine and the rest the cosine of the same 128 angles,
            // so column 130 pairs with column 2. At position 0 the angles are 0, which adds 0 to
            // the first half and 1 to the second.
            const float angle = float(t) * w.timingScales[k % half];
            const float timing = k < half ? std::sin(angle) : std::cos(angle);
            row[k] = e[k] + (e[k] + timing);
        }
    }

    std::vector<float> y0, y1;
    runLayer(w.layers[0], w.layerNormEpsilon, x, tokens, y0);
    // The first layer's output is 512 wide, just the width the second layer expects, so the order
    // is fixed.
    runLayer(w.layers[1], w.layerNormEpsilon, y0, tokens, y1);

    // Averaging over the tokens makes one row of 512 whatever the length of the text.
    std::vector<float> mean(modelWidth, 0.0f);
    for (int t = 0; t < tokens; ++t) {
        for (int k = 0; k < modelWidth; ++k)
            mean[k] += y1[std::size_t(t) * modelWidth + k];
    }
    for (float& v : mean)
        v /= float(std::max(tokens, 1));

    std::vector<float> pooled(modelWidth);
    UseLiteKernels::matmul(mean.data(), 1, modelWidth, w.poolWeights, modelWidth, w.poolBias, pooled.data());
    double squares = 0;
    for (float& v : pooled) {
        v = std::tanh(v);
        squares += double(v) * v;
    }
    // Scales the vector to length 1, so the cosine of two such vectors is their dot product.
    // Values 0.3 and 0.4 have squares summing to 0.25, giving a scale of 2 and a result of 0.6 and
    // 0.8. The epsilon is a floor for the squared length and prevents a division by zero; below it
    // the result is shorter than 1.
    const double scale = 1.0 / std::sqrt(std::max(squares, double(w.normalizeEpsilon)));
    EmbeddingVector out(modelWidth);
    for (int k = 0; k < modelWidth; ++k)
        out[k] = pooled[k] * scale;
    return out;
}
