#pragma once

#include <QList>
#include <QString>

#include <string>
#include <string_view>
#include <vector>

// The SentencePiece-style tokenizer of the USE-lite model: the best-scoring
// split of the text into vocabulary pieces, unknown characters as id 0.
class UseLiteTokenizer
{
public:
    static constexpr int reservedIds = 6; // ids 0 to 5 never match text
    static constexpr qsizetype maxTokens = 128;

    // `vocabulary` is the JSON array of [piece, score] pairs; false (with a reason) when it is malformed.
    bool load(const QByteArray& vocabularyJson, QString* error);

    QList<int> encode(const QString& text) const;
    int size() const { return int(m_pieceLengths.size()); }

private:
    // Sorted by their text, which lies in `m_text`: 8,000 pieces in a few hundred
    // kilobytes, where a hash of strings would take a megabyte.
    struct Piece
    {
        double score;
        quint32 at;
        quint16 length;
        int id;
    };
    std::u32string_view text(const Piece& piece) const
    {
        return std::u32string_view(m_text).substr(piece.at, piece.length);
    }
    const Piece* find(std::u32string_view key) const;

    std::u32string m_text;
    std::vector<Piece> m_pieces;
    std::vector<int> m_pieceLengths; // in code points, by id
    int m_maxPieceLength = 0;
};
