#pragma once

#include "platform/JsonFields.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// One record per completed voice command, for the voice analytics, which keeps
// them in its buffer file and uploads their required fields.
struct VoiceCommandRecord
{
    QString id;        // made when recorded
    QString timestamp; // made when recorded: UTC, whole seconds, "Z"
    QString transcript;
    QString action; // the raw value of the applied VoiceAction
    QString taskTitle;
    QString method; // the parser's method, "llm", or "ignored" (set when recorded for "none")
    double confidence = 0;
    bool resolvedLocally = false;
    bool llmFallback = false;
    qint64 latencyMs = 0;
    std::optional<qint64> transcribeMs;
    std::optional<qint64> audioBytes;

    template <typename Self, typename Visit> static void fields(Self& r, Visit&& visit)
    {
        visit("id", r.id);
        visit("timestamp", r.timestamp);
        visit("transcript", r.transcript);
        visit("action", r.action);
        visit("taskTitle", r.taskTitle);
        visit("method", r.method);
        visit("confidence", r.confidence);
        visit("resolvedLocally", r.resolvedLocally);
        visit("llmFallback", r.llmFallback);
        visit("latencyMs", r.latencyMs);
        visit("transcribeMs", r.transcribeMs);
        visit("audioBytes", r.audioBytes);
    }
    // None when a required field is missing or any field is of another type.
    static std::optional<VoiceCommandRecord> fromJson(const QJsonObject& object)
    {
        return JsonFields::read<VoiceCommandRecord>(object);
    }
    // What the backend receives: the required fields only.
    QJsonObject uploadForm() const { return JsonFields::toObject(JsonFields::requiredToJson(*this)); }

    friend bool operator==(const VoiceCommandRecord&, const VoiceCommandRecord&) = default;
};

// Where the voice manager writes its records (the voice analytics in the app).
class VoiceCommandLog
{
public:
    virtual ~VoiceCommandLog() = default;
    // Main thread; never fails.
    virtual void record(const VoiceCommandRecord& record) = 0;
};
