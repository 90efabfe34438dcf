#pragma once

#include <QString>

#include <optional>

// One record per completed voice command, for the voice analytics.
struct VoiceCommandRecord
{
    QString id;
    QString timestamp; // UTC, whole seconds, "Z"
    QString transcript;
    QString action;
    QString taskTitle;
    QString method;
    double confidence = 0;
    bool resolvedLocally = false;
    bool llmFallback = false;
    qint64 latencyMs = 0;
    std::optional<qint64> transcribeMs;
    std::optional<qint64> audioBytes;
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
