#pragma once

#include "platform/SpeechRecognizer.h"

#include <memory>

// The on-device recognizer: PocketSphinx with the US-English model, biased towards
// the commands filled with the contextual strings. One decoder on one thread of its
// own does all the work, in order: loading the model (begun at construction),
// rebuilding the phrase model when the strings change, and decoding.
class PocketSphinxRecognizer : public SpeechRecognizer
{
public:
    struct Options
    {
        QString modelFolder;  // empty: Debian's model
        QStringList commands; // phrase templates; PhraseModel::slot marks where a string goes
    };

    explicit PocketSphinxRecognizer(Options options);
    ~PocketSphinxRecognizer() override;

    void requestAuthorization(std::function<void(Authorization)> answer) override;
    Authorization authorization() const override;
    bool isAvailable() const override;
    bool supportsOnDeviceRecognition() const override { return true; }

    std::shared_ptr<LiveRecognition> startLive(const AudioFormat& format, const QStringList& contextualStrings,
                                               ResultHandler handler) override;
    std::shared_ptr<Recognition> recognizeFile(const QString& path, const QStringList& contextualStrings,
                                               bool onDeviceOnly, ResultHandler handler) override;

    // Builds the phrase model for these strings ahead of the next recognition, so that
    // a key press finds it ready. Returns at once.
    void prepare(const QStringList& contextualStrings) override;
    // Blocks until everything asked of the decoder so far is done (tools, tests, benchmarks).
    void waitUntilIdle();

    class Worker;

private:
    std::shared_ptr<Worker> m_worker;
};
