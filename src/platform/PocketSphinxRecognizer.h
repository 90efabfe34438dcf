#pragma once

#include "platform/SpeechRecognizer.h"

#include <chrono>
#include <memory>

// The on-device recognizer: PocketSphinx with the US-English model, biased towards
// the commands filled with the contextual strings. One decoder on one thread of its
// own does all the work, in order: loading the model (when a recognition first needs
// it), rebuilding the phrase model when the strings change, decoding, and letting
// the model go again after a while without recognitions.
class PocketSphinxRecognizer : public SpeechRecognizer
{
public:
    struct Options
    {
        QString modelFolder;  // empty: Debian's model
        QStringList commands; // phrase templates; PhraseModel::slot marks where a string goes
        // The model (tens of megabytes) leaves memory after this long without a recognition.
        std::chrono::milliseconds idleRelease = std::chrono::minutes(10);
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
    // a key press finds it ready; while the model is not in memory it loads nothing.
    // Returns at once.
    void prepare(const QStringList& contextualStrings) override;
    // Blocks until everything asked of the decoder so far is done (tools, tests, benchmarks).
    void waitUntilIdle();
    // Whether the model is in memory now (tests, benchmarks).
    bool hasDecoder() const;
    // Whether the worker, with nothing to do, waits out the idle time to let the model
    // go; after waitUntilIdle() it stays so until more work comes (tests).
    bool releaseTimed() const;

    class Worker;

private:
    std::shared_ptr<Worker> m_worker;
};
