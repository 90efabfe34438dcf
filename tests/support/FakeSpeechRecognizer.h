/*
 * Records each request and each session it hands out, so that a test can see what was asked and
 * then play the recognizer's part. A live session keeps the caller's handler: say() and fail()
 * call it directly, while endAudio() leaves its answer to the event loop. File recognition calls
 * its handler before it returns. The lists share ownership of the sessions, which therefore stay
 * readable after the caller has let go of them.
 */
#pragma once

#include "platform/SpeechRecognizer.h"

#include <QFile>
#include <QList>
#include <QTimer>

#include <atomic>
#include <memory>

// A recognizer whose words the test supplies: live sessions answer when the
// test calls say()/fail() on them, and once their audio has ended with their last
// words as final (no speech: an error) unless cancelled first or
// `answersWhenEnded` is off; file recognition answers with `fileAnswer` at once
// (or never, when it is unset).
class FakeSpeechRecognizer final : public SpeechRecognizer
{
public:
    // Has to be owned by a shared_ptr, as startLive() makes it: otherwise weak_from_this() is
    // empty and the answer to endAudio() never comes.
    class Live final : public LiveRecognition, public std::enable_shared_from_this<Live>
    {
    public:
        Live(QStringList contextual, ResultHandler handler)
            : contextualStrings(std::move(contextual)), m_handler(std::move(handler))
        {
        }

        void append(const AudioChunk& chunk) override { frames += chunk.frames(); }
        void endAudio() override
        {
            ended = true;
            // The hook runs before the check below, so it can still clear `answersWhenEnded` for
            // this session.
            if (onEndAudio)
                onEndAudio();
            if (!answersWhenEnded)
                return;
            // Like a real recognizer: later, from elsewhere, and not after a cancel.
            QTimer::singleShot(0, [weak = weak_from_this()] {
                // The session may be gone by the time the timer fires. `cancelled` is read here
                // and not in endAudio(), so a cancel made in between still silences the answer.
                const auto self = weak.lock();
                if (!self || self->cancelled)
                    return;
                // After say("hello") the handler gets "hello" a second time, now as final. An
                // empty last text counts as no speech.
                if (self->m_lastWords.isEmpty())
                    self->fail(Error::Kind::NoSpeech, QStringLiteral("no speech"));
                else
                    self->say(self->m_lastWords, true);
            });
        }
        // Only sets the flag that the delayed answer checks; a test's own say() or fail() still
        // reaches the handler.
        void cancel() override { cancelled = true; }
        std::chrono::microseconds undecoded() const override { return std::chrono::microseconds(undecodedUs.load()); }

        void say(const QString& text, bool isFinal = false)
        {
            m_lastWords = text;
            m_handler(Result{text, isFinal}, std::nullopt);
        }
        void fail(Error::Kind kind, const QString& text = QStringLiteral("recognition failed"))
        {
            m_handler(std::nullopt, Error{kind, text});
        }

        const QStringList contextualStrings;
        // Atomic, so audio can be appended on one thread while the test reads the count on
        // another.
        std::atomic<qint64> frames = 0;
        bool ended = false;
        bool cancelled = false;
        bool answersWhenEnded = true;
        std::function<void()> onEndAudio;
        std::atomic<qint64> undecodedUs = 0; // what it says it has still to decode

    private:
        ResultHandler m_handler;
        QString m_lastWords;
    };

    class File final : public Recognition
    {
    public:
        void cancel() override { cancelled = true; }
        bool cancelled = false;
    };

    struct FileCall
    {
        QString path;
        QStringList contextualStrings;
        bool onDeviceOnly = false;
        bool fileExisted = false;
    };

    void requestAuthorization(std::function<void(Authorization)> answer) override
    {
        ++authorizationRequests;
        // Answers before returning, so the caller's callback runs inside its own request.
        answer(authorizationStatus);
    }
    Authorization authorization() const override { return authorizationStatus; }
    bool isAvailable() const override { return available; }
    bool supportsOnDeviceRecognition() const override { return onDevice; }
    void prepare(const QStringList& contextualStrings) override { prepared.append(contextualStrings); }

    std::shared_ptr<LiveRecognition> startLive(const AudioFormat&, const QStringList& contextualStrings,
                                               ResultHandler handler) override
    {
        auto live = std::make_shared<Live>(contextualStrings, std::move(handler));
        lives.append(live);
        return live;
    }

    std::shared_ptr<Recognition> recognizeFile(const QString& path, const QStringList& contextualStrings,
                                               bool onDeviceOnly, ResultHandler handler) override
    {
        // Whether the file exists is noted at the time of the call, so the record holds even if
        // the caller deletes the file afterwards.
        fileCalls.append({path, contextualStrings, onDeviceOnly, QFile::exists(path)});
        auto file = std::make_shared<File>();
        files.append(file);
        // An answer wins over `fileError`, and an empty string still counts as an answer. The
        // caller does not hold the returned Recognition yet when the handler runs.
        if (fileAnswer)
            handler(Result{*fileAnswer, true}, std::nullopt);
        else if (fileError)
            handler(std::nullopt, Error{Error::Kind::Failed, QStringLiteral("no result")});
        return file;
    }

    // The session started last, or null before the first one.
    std::shared_ptr<Live> live() const { return lives.isEmpty() ? nullptr : lives.last(); }

    Authorization authorizationStatus = Authorization::Authorized;
    bool available = true;
    bool onDevice = true;
    int authorizationRequests = 0;
    std::optional<QString> fileAnswer; // none: no answer at all unless fileError
    bool fileError = false;
    QList<std::shared_ptr<Live>> lives;
    QList<std::shared_ptr<File>> files;
    QList<FileCall> fileCalls;
    QList<QStringList> prepared;
};
