/*
 * Answers a text with its scripted vector, else with a pseudo-random unit vector, else with none.
 * The hash of the text's UTF-8 bytes seeds the generator, so the same text and dimensions give the
 * same vector in each run. The script is shared, so what a test changes in it later shows in the
 * next answer.
 */
#include "FakeSentenceEmbedding.h"

#include <cmath>

namespace {

quint64 fnv1a(const QByteArray& bytes)
{
    quint64 h = 1469598103934665603ull;
    for (char c : bytes) {
        h ^= quint8(c);
        h *= 1099511628211ull;
    }
    return h;
}

quint64 splitmix(quint64& state)
{
    quint64 z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

double norm(const EmbeddingVector& v)
{
    double s = 0;
    for (double x : v)
        s += x * x;
    return std::sqrt(s);
}

} // namespace

FakeSentenceEmbedding::FakeSentenceEmbedding(std::shared_ptr<Script> script) : m_script(std::move(script)) {}

std::optional<EmbeddingVector> FakeSentenceEmbedding::vector(const QString& text)
{
    ++m_calls;
    ++m_callsFor[text];
    const auto it = m_script->vectors.constFind(text);
    if (it != m_script->vectors.constEnd())
        return *it;
    if (m_script->hashedByDefault)
        return hashedVector(text, m_script->dimensions);
    return std::nullopt;
}

EmbeddingVector FakeSentenceEmbedding::hashedVector(const QString& text, int dimensions)
{
    quint64 state = fnv1a(text.toUtf8());
    EmbeddingVector v(dimensions);
    // Shifting by 11 keeps the top 53 bits, as many as a double holds exactly, so the quotient
    // lies in [0, 1) and the component in [-0.5, 0.5).
    for (double& x : v) // centred uniform components: random directions, nearly orthogonal in many dimensions
        x = double(splitmix(state) >> 11) / double(1ull << 53) - 0.5;
    const double n = norm(v);
    for (double& x : v)
        x /= n;
    return v;
}

EmbeddingVector FakeSentenceEmbedding::vectorLike(const EmbeddingVector& like, double cosine, const QString& salt)
{
    // The length is a divisor below, so `like` must not be all zeros.
    const double n = norm(like);
    EmbeddingVector u(like);
    for (double& x : u)
        x /= n;
    // A direction orthogonal to `like` (Gram-Schmidt on a salted random vector).
    EmbeddingVector w = hashedVector(salt, int(like.size()));
    double along = 0;
    for (qsizetype i = 0; i < w.size(); ++i)
        along += w[i] * u[i];
    for (qsizetype i = 0; i < w.size(); ++i)
        w[i] -= along * u[i];
    const double wn = norm(w);
    // For a cosine of 0.6 the sine is 0.8, and 0.36 + 0.64 = 1 keeps the result at unit length.
    // The max() stops a cosine rounded to just above 1 from giving NaN.
    const double sine = std::sqrt(std::max(0.0, 1.0 - cosine * cosine));
    EmbeddingVector out(like.size());
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i] = cosine * u[i] + sine * w[i] / wn;
    return out;
}

SentenceEmbeddingProvider FakeEmbeddingProvider::provider() const
{
    return [script = script, created = created, asked = asked]() -> std::unique_ptr<SentenceEmbedding> {
        ++*asked;
        auto fake = std::make_unique<FakeSentenceEmbedding>(script);
        *created = fake.get();
        return fake;
    };
}
