#pragma once

#include "platform/AudioInput.h"
#include "platform/SpeechRecognizer.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

// Speech made at test time by flite or espeak-ng (deterministic voices), converted with sox.
namespace FliteSpeech {

bool toolsPresent();
bool espeakPresent();
// A WAV of `text` spoken by `voice` ("slt", "rms", "awb"), with 0.3 s of silence
// either side, at flite's own rate (16 kHz mono). Empty on failure.
QString synthesize(const QString& folder, const QString& name, const QString& voice, const QString& text);
// The same by espeak-ng: `voice` ("en-us", "en-gb") at `wordsPerMinute` (0: the
// voice's own rate), 16 kHz mono.
QString synthesizeEspeak(const QString& folder, const QString& name, const QString& voice, int wordsPerMinute,
                         const QString& text);
// The WAV at `wav` with a steady fan-like hiss (pink noise, the same every time)
// mixed in `decibels` below the speech's average level. Empty on failure.
QString withFanNoise(const QString& wav, double decibels);
// Runs sox with `arguments`, its random choices (dither, noise) the same in every
// run; true when it succeeded.
bool sox(const QStringList& arguments);
// The file converted by sox to raw PCM in `format`.
QByteArray convert(const QString& wav, const AudioFormat& format);
// The PCM cut into microphone-sized chunks.
std::vector<AudioChunk> chunks(const QByteArray& pcm, const AudioFormat& format);

// Collects what a recognition reports, from any thread.
class Results
{
public:
    SpeechRecognizer::ResultHandler handler();
    // Waits for the last report (a final result or an error); false after a minute.
    bool waitForEnd();

    std::vector<SpeechRecognizer::Result> results;
    std::optional<SpeechRecognizer::Error> error;
    int reports = 0;
    bool ended = false;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

} // namespace FliteSpeech
