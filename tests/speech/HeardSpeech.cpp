/*
 * Speaks sentences in a chosen voice, plays the files to one shared recognizer and returns a
 * transcript for each, in the order given. hear renders everything first and hands the files to
 * hearFiles, which waits on each before starting the next. wordErrors then puts a number on how
 * far a transcript is from what was said.
 */
#include "HeardSpeech.h"

#include "FliteSpeech.h"

#include "platform/PocketSphinxRecognizer.h"
#include "platform/SpeechDecoder.h"
#include "voice/parse/SpokenCommands.h"

#include <QTemporaryDir>

#include <algorithm>
#include <vector>

namespace HeardSpeech {

namespace {

// The contextual strings come with each file, so tests with different titles can share this one.
PocketSphinxRecognizer& recognizer()
{
    // Loaded once for every test of the process, and left to the process's end.
    static auto* shared = new PocketSphinxRecognizer({QString(), spokenCommands()});
    return *shared;
}

bool isEspeak(const Voice& voice)
{
    return QLatin1String(voice.engine) == QLatin1String("espeak-ng");
}

} // namespace

QString missingTools(const Voice& voice)
{
    if (!(isEspeak(voice) ? FliteSpeech::espeakPresent() : FliteSpeech::toolsPresent()))
        return QStringLiteral("%1 or sox is missing (run scripts/setup)").arg(QLatin1String(voice.engine));
    if (!SpeechDecoders::modelPresent(SpeechDecoders::defaultModelFolder()))
        return QStringLiteral("the PocketSphinx model is missing (run scripts/setup)");
    return {};
}

QStringList hear(const Voice& voice, const QStringList& sentences, const QStringList& contextualStrings)
{
    // Deleted with its files on return, so hearFiles must be done with them by then.
    QTemporaryDir folder;
    const QString name = QString::fromLatin1(voice.voice);
    QStringList files;
    for (qsizetype i = 0; i < sentences.size(); ++i) {
        const QString id = QString::number(i);
        QString file = isEspeak(voice)
                           ? FliteSpeech::synthesizeEspeak(folder.path(), id, name, voice.wordsPerMinute, sentences[i])
                           : FliteSpeech::synthesize(folder.path(), id, name, sentences[i]);
        if (voice.fan && !file.isEmpty())
            file = FliteSpeech::withFanNoise(file, 20);
        // One failed rendering empties the whole list, so callers can tell by comparing sizes.
        if (file.isEmpty())
            return {};
        files << file;
    }
    return hearFiles(files, contextualStrings);
}

QStringList hearFiles(const QStringList& files, const QStringList& contextualStrings)
{
    QStringList transcripts;
    for (const QString& file : files) {
        FliteSpeech::Results results;
        recognizer().recognizeFile(file, contextualStrings, true, results.handler());
        results.waitForEnd();
        // The latest report holds the fullest text; a file with no result still gets an empty
        // entry, which keeps the transcripts lined up with the files.
        transcripts << (results.results.empty() ? QString() : results.results.back().text);
    }
    return transcripts;
}

// Word-level edit distance, kept in a single row. "stop timer" against "stop the timer" takes the
// row from 0 1 2 3 to 1 0 1 2 to 2 1 1 1, so 1 error. Words must match exactly, case included.
int wordErrors(const QStringList& reference, const QStringList& hypothesis)
{
    std::vector<int> row(size_t(hypothesis.size()) + 1);
    for (size_t j = 0; j < row.size(); ++j)
        row[j] = int(j);
    for (qsizetype i = 1; i <= reference.size(); ++i) {
        // Holds the previous row's value one place to the left, which the single row has already
        // overwritten.
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= hypothesis.size(); ++j) {
            const int substitution = diagonal + (reference[i - 1] == hypothesis[j - 1] ? 0 : 1);
            diagonal = row[size_t(j)];
            row[size_t(j)] = std::min({row[size_t(j)] + 1, row[size_t(j - 1)] + 1, substitution});
        }
    }
    return row.back();
}

} // namespace HeardSpeech
