#pragma once

#include <QList>
#include <QString>

// The terms of text pasted into the dictionary's bulk import, held to the import's
// limits. The forms are tried in order, the first that fits the whole text wins: a
// JSON array of entry objects, a JSON array of words, a JSON object of word to
// hint, and otherwise lines "word (hint)". Reading touches nothing but the text, so
// it may run on any thread; a paste of any size is read in one pass.
struct BulkTerms
{
    struct Term
    {
        QString term; // trimmed, never empty
        QString hint;
    };

    // The most terms one import takes: more than anyone types or keeps by hand.
    static constexpr qsizetype maxTerms = 5000;

    static BulkTerms read(const QString& text);

    bool fromLines = true; // the text was read as lines, not as JSON
    QList<Term> terms;     // in order, at most `maxTerms` (the rest are only counted)
    qsizetype found = 0;   // the terms the text holds, past `maxTerms` too
    // Lines (or JSON items) left out because they hold control characters or text
    // that could not be read (undecodable bytes); blank lines are not counted.
    qsizetype skipped = 0;
    // The first line (or JSON item, counted from 1) whose term or hint is longer
    // than `typedTextLimit`; 0 for none.
    qsizetype firstTooLong = 0;

    bool refused() const { return found > maxTerms || firstTooLong > 0; }
    // Why nothing is imported, naming the limit; empty when the import is not refused.
    QString refusal() const;
    // How many lines were skipped and why; empty when none were.
    QString skippedText() const;
    // A count as the sheet writes every count: "210,196".
    static QString countText(qsizetype n);
};
