#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

// One decoder of US-English speech, its search favouring the commands filled with
// the contextual strings. Not thread-safe: one thread uses it at a time.
class SpeechDecoder
{
public:
    virtual ~SpeechDecoder() = default;

    // Makes the search favour these strings, rebuilding the phrase model only when
    // they differ from the last ones. False when it could not (the last model stays).
    virtual bool useContextualStrings(const QStringList& contextualStrings) = 0;
    virtual QStringList contextualStrings() const = 0;

    virtual bool startUtterance() = 0;
    virtual bool process(const int16_t* samples, size_t count) = 0;
    // The best hypothesis so far, lower case, words separated by one blank.
    virtual QString hypothesis() = 0;
    // Ends the utterance and gives its final hypothesis; none on failure.
    virtual std::optional<QString> endUtterance() = 0;
    virtual bool inUtterance() const = 0;
};

// What the app asks of PocketSphinx and espeak-ng. They and the numeric libraries
// they bring would load with every process, for a recognizer made only when the user
// first speaks, so they live in a module loaded then, and kept.
class SpeechDecoders
{
public:
    virtual ~SpeechDecoders() = default;

    // Loads the model (slow: run it off the main thread); null when it cannot.
    // `commands` are the phrase templates (PhraseModel::slot marks a string's place);
    // the search is built once, for `contextualStrings`.
    virtual std::unique_ptr<SpeechDecoder> create(const QString& modelFolder, QStringList commands,
                                                  const QStringList& contextualStrings) = 0;

    // Debian's model folder.
    static QString defaultModelFolder();
    static bool modelPresent(const QString& modelFolder)
    {
        const QDir folder(modelFolder);
        return QFileInfo(folder.filePath(QStringLiteral("en-us/mdef"))).isFile()
               && QFileInfo(folder.filePath(QStringLiteral("cmudict-en-us.dict"))).isFile()
               && QFileInfo(folder.filePath(QStringLiteral("en-us.lm.bin"))).isFile();
    }

    // The decoders, loaded once by whichever thread asks first. Null when the module
    // cannot be loaded; `error` then says why.
    static SpeechDecoders* load(QString* error = nullptr);
};
