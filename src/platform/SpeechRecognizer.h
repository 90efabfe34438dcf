#pragma once

#include "platform/AudioInput.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// On-device English (United States) speech recognition: live, from appended audio,
// with partial results; and of a recorded file. Both favour a list of contextual
// phrases (task titles, dictionary terms).
class SpeechRecognizer
{
public:
    enum class Authorization { NotDetermined, Denied, Restricted, Authorized };

    struct Result
    {
        QString text;         // the best transcription, as formatted by the recognizer
        bool isFinal = false; // no further result follows for this audio
    };

    struct Error
    {
        enum class Kind {
            Ended,    // the recognition was ended or cancelled by its owner: not worth reporting
            NoSpeech, // nothing recognisable was heard
            Failed,   // any other failure
        };
        Kind kind = Kind::Failed;
        QString description;
    };

    // A result, an error, or both (a last result that came with an error). May be
    // called on any thread; the receiver hands it to its own.
    using ResultHandler = std::function<void(std::optional<Result>, std::optional<Error>)>;

    // A running recognition; dropping the handle does not cancel it.
    class Recognition
    {
    public:
        virtual ~Recognition() = default;
        // Stops it; its handler may still be called once with an Ended error.
        virtual void cancel() = 0;
    };

    // A live recognition fed with microphone audio.
    class LiveRecognition : public Recognition
    {
    public:
        // Thread-safe: called on the audio thread with each chunk.
        virtual void append(const AudioChunk& chunk) = 0;
        // No more audio follows: a last (final) result may still come.
        virtual void endAudio() = 0;
        // Thread-safe: how much of the audio appended so far it has still to work
        // through (none for a recognizer that cannot tell).
        virtual std::chrono::microseconds undecoded() const { return {}; }
    };

    virtual ~SpeechRecognizer() = default;

    // Asks the user once when the platform needs it; `answer` may run on any thread.
    virtual void requestAuthorization(std::function<void(Authorization)> answer) = 0;
    // The status as it is now, without asking.
    virtual Authorization authorization() const = 0;
    // False while the recognizer cannot work (for instance, its model is missing).
    virtual bool isAvailable() const = 0;
    virtual bool supportsOnDeviceRecognition() const = 0;
    // Readies recognition with these contextual strings ahead of the next key press
    // (a recognizer with nothing to build ignores it). Returns at once.
    virtual void prepare(const QStringList& contextualStrings) { Q_UNUSED(contextualStrings); }

    // Starts recognising audio in `format`; results arrive as they firm up
    // (partial results, then a final one after endAudio). None when it cannot start.
    virtual std::shared_ptr<LiveRecognition> startLive(const AudioFormat& format, const QStringList& contextualStrings,
                                                       ResultHandler handler) = 0;

    // Recognises a recording (the capture format); reports one final result or an
    // error. With `onDeviceOnly` the audio never leaves the machine.
    virtual std::shared_ptr<Recognition> recognizeFile(const QString& path, const QStringList& contextualStrings,
                                                       bool onDeviceOnly, ResultHandler handler) = 0;
};
