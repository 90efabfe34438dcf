#pragma once

#include "platform/SpeechRecognizer.h"

#include <QFile>
#include <QList>

#include <atomic>

// A recognizer whose words the test supplies: live sessions answer when the
// test calls say()/fail() on them; file recognition answers with `fileAnswer`
// at once (or never, when it is unset).
class FakeSpeechRecognizer final : public SpeechRecognizer
{
public:
    class Live final : public LiveRecognition
    {
    public:
        Live(QStringList contextual, ResultHandler handler)
            : contextualStrings(std::move(contextual)), m_handler(std::move(handler)) {}

        void append(const AudioChunk& chunk) override { frames += chunk.frames(); }
        void endAudio() override { ended = true; }
        void cancel() override { cancelled = true; }

        void say(const QString& text, bool isFinal = false) { m_handler(Result{text, isFinal}, std::nullopt); }
        void fail(Error::Kind kind, const QString& text = QStringLiteral("recognition failed"))
        {
            m_handler(std::nullopt, Error{kind, text});
        }

        const QStringList contextualStrings;
        std::atomic<qint64> frames = 0;
        bool ended = false;
        bool cancelled = false;

    private:
        ResultHandler m_handler;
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
        fileCalls.append({path, contextualStrings, onDeviceOnly, QFile::exists(path)});
        auto file = std::make_shared<File>();
        files.append(file);
        if (fileAnswer)
            handler(Result{*fileAnswer, true}, std::nullopt);
        else if (fileError)
            handler(std::nullopt, Error{Error::Kind::Failed, QStringLiteral("no result")});
        return file;
    }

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
