#pragma once

#include <QList>
#include <QString>

#include <string>
#include <unordered_map>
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
    struct Piece
    {
        int id;
        double score;
    };
    std::unordered_map<std::u32string, Piece> m_pieces;
    std::vector<int> m_pieceLengths; // in code points, by id
    int m_maxPieceLength = 0;
};
