/*
 * Loads a JSON vocabulary into one sorted table and splits text into its pieces by a best-path
 * search. load has to succeed before encode, which relies on the sorted pieces, the longest
 * piece's length and the lengths by id. encode normalises the text, looks up substrings with find,
 * keeps the best way to reach each position, then walks back from the end to collect the ids.
 * encode and find change no members.
 */
#include "embedding/UseLiteTokenizer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>

namespace {

constexpr char32_t wordBoundary = U'\u2581';

std::u32string codePoints(const QString& text)
{
    // A character outside the 16-bit range is two QChars but one element here, so positions and
    // lengths count code points.
    const QList<uint> ucs4 = text.toUcs4();
    return std::u32string(ucs4.begin(), ucs4.end());
}

} // namespace

bool UseLiteTokenizer::load(const QByteArray& vocabularyJson, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(vocabularyJson, &parseError);
    if (!doc.isArray()) {
        if (error)
            *error = QStringLiteral("vocabulary is not a JSON array: %1").arg(parseError.errorString());
        return false;
    }
    const QJsonArray entries = doc.array();
    // The old table goes here; a bad entry further down returns false with the new one half built
    // and unsorted.
    m_text.clear();
    m_pieces.clear();
    m_pieceLengths.assign(entries.size(), 1);
    m_maxPieceLength = 0;
    for (qsizetype id = 0; id < entries.size(); ++id) {
        const QJsonArray entry = entries.at(id).toArray();
        if (entry.isEmpty() || !entry.at(0).isString()) {
            if (error)
                *error = QStringLiteral("vocabulary entry %1 is not a [piece, score] pair").arg(id);
            return false;
        }
        const std::u32string piece = codePoints(entry.at(0).toString());
        // The unknown piece steps back one character, whatever its own spelling.
        m_pieceLengths[id] = id == 0 ? 1 : qMax(1, int(piece.size()));
        // Skipped entries keep their slot in m_pieceLengths, so an id stays the index in the JSON
        // array. 0xffff is the most that Piece::length holds.
        if (id < reservedIds || piece.empty() || piece.size() > 0xffff)
            continue;
        const double score = entry.size() > 1 && entry.at(1).isDouble() ? entry.at(1).toDouble() : 0.0;
        // An offset and not a pointer, because m_text may move as it grows.
        m_pieces.push_back({score, quint32(m_text.size()), quint16(piece.size()), int(id)});
        m_text += piece;
        m_maxPieceLength = qMax(m_maxPieceLength, int(piece.size()));
    }
    // a piece spelled twice keeps its first id, as a map's first insertion would
    std::stable_sort(m_pieces.begin(), m_pieces.end(),
                     [this](const Piece& a, const Piece& b) { return text(a) < text(b); });
    m_pieces.erase(std::unique(m_pieces.begin(), m_pieces.end(),
                               [this](const Piece& a, const Piece& b) { return text(a) == text(b); }),
                   m_pieces.end());
    m_pieces.shrink_to_fit();
    m_text.shrink_to_fit();
    return true;
}

const UseLiteTokenizer::Piece* UseLiteTokenizer::find(std::u32string_view key) const
{
    // The pointer returned leads into m_pieces, so it holds only until the next load.
    const auto it = std::lower_bound(m_pieces.begin(), m_pieces.end(), key,
                                     [this](const Piece& piece, std::u32string_view k) { return text(piece) < k; });
    return it != m_pieces.end() && text(*it) == key ? &*it : nullptr;
}

QList<int> UseLiteTokenizer::encode(const QString& text) const
{
    QString normalized = text.normalized(QString::NormalizationForm_KC);
    // Done after normalization, which turns other spaces, such as the no-break space, into plain
    // ones. With the mark put in front, "a b" becomes four code points, and the first word matches
    // the same pieces as a word after a space.
    normalized.replace(QLatin1Char(' '), QChar(wordBoundary));
    normalized.prepend(QChar(wordBoundary));
    const std::u32string symbols = codePoints(normalized);
    const qsizetype n = qsizetype(symbols.size());

    // The lattice: every piece that starts at each position, grouped by where it
    // ends; starts come in ascending order because positions are walked in order.
    struct Node
    {
        qsizetype start;
        int id;
        double score;
    };
    std::vector<std::vector<Node>> endingAt(n + 1);
    const std::u32string_view all(symbols);
    for (qsizetype i = 0; i < n; ++i) {
        bool any = false;
        // Keeps the lookups inside the text and skips lengths that no piece has.
        const qsizetype longest = qMin<qsizetype>(m_maxPieceLength, n - i);
        for (qsizetype length = 1; length <= longest; ++length) {
            if (const Piece* piece = find(all.substr(i, length))) {
                endingAt[i + length].push_back({i, piece->id, piece->score});
                any = true;
            }
        }
        // Where no piece starts, an unknown of one code point and score 0 carries the path on.
        if (!any)
            endingAt[i + 1].push_back({i, 0, 0.0});
    }

    // Best path. An unset best is 0, and ties go to the later piece: both as the
    // reference implementation does, so that the ids agree with it.
    std::vector<double> best(n + 1, 0.0);
    std::vector<int> words(n + 1, 0);
    // Each start lies before its end, so best[node.start] is already final. If the mark and "a"
    // score -2 each and the two joined score -3, end 2 first gets -3; the split's -4 does not
    // replace it. A position where no piece ends keeps id 0.
    for (qsizetype end = 0; end <= n; ++end) {
        for (const Node& node : endingAt[end]) {
            const double score = node.score + best[node.start];
            if (best[end] == 0 || score >= best[end]) {
                best[end] = score;
                words[end] = node.id;
            }
        }
    }

    std::vector<int> backwards;
    for (qsizetype at = n; at > 0;) {
        const int id = words[at];
        backwards.push_back(id);
        // The piece's length leads back to where it starts, and words there names the piece before
        // it.
        at -= id < int(m_pieceLengths.size()) ? m_pieceLengths[id] : 1;
    }
    QList<int> ids;
    bool previousUnknown = false;
    // A run of unknowns gives a single 0: 7, 0, 0, 9 becomes 7, 0, 9.
    for (int id : backwards) {
        if (!(previousUnknown && id == 0))
            ids.append(id);
        previousUnknown = id == 0;
    }
    std::reverse(ids.begin(), ids.end());
    // Cut after the reversal, so the start of a long text is what stays.
    if (ids.size() > maxTokens)
        ids.resize(maxTokens);
    return ids;
}
