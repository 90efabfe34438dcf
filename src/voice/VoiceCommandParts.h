#pragma once

#include "voice/VoiceCommand.h"
#include "voice/parse/VoiceParseService.h"

#include <QPromise>

// The live recognition of a released command. Ours can be behind the microphone
// (its model loads at the first press; the machine may be busy), so it is given the
// rest of the audio and a short while for its final result instead of being
// cancelled: otherwise the end of the command would be cut off. The newest words
// stand when the time is up.
struct VoiceCommand::LiveFinish
{
    QString text;
    std::shared_ptr<SpeechRecognizer::LiveRecognition> recognition;
    QPromise<QString> promise;
    Clock::TimerId timer = 0;
    bool finished = false;
    // What it had still to decode when its time last started.
    std::chrono::microseconds undecoded{};
    // The release and `releasedWaitCap`: no more time is given past it.
    QDateTime deadline;
};

// The backend parse of the live preview, asked while the recording uploads.
// Cancelling only means its answer will not be used.
class VoiceCommand::Speculation
{
public:
    explicit Speculation(QCoro::Task<VoiceParseService::Result> request) : m_request(std::move(request)) {}

    void cancel() { m_cancelled = true; }
    QCoro::Task<std::optional<VoiceParseService::VoiceIntent>> answer()
    {
        const VoiceParseService::Result result = co_await std::move(m_request);
        if (m_cancelled || !result)
            co_return std::nullopt;
        co_return result.value();
    }

private:
    QCoro::Task<VoiceParseService::Result> m_request;
    bool m_cancelled = false;
};
