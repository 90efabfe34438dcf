#pragma once

#include "telemetry/TelemetryBuffer.h"
#include "voice/VoiceCommandLog.h"

#include <QDeadlineTimer>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

struct BackendContext;

// The voice-command recorder: one record per spoken command, buffered in a file
// and uploaded in batches when signed in over HTTPS, with running counters. One
// per process; lives on the main thread.
class VoiceAnalytics : public QObject
{
    Q_OBJECT
public:
    static inline const QString bufferFileName = QStringLiteral("voice-analytics-buffer.json");
    static constexpr int flushThreshold = 10; // buffered records from which each new one starts an upload
    static constexpr int bufferCap = 500;
    static constexpr int batchSize = 200;

    // `bufferPath`: the buffer file, normally Paths::file(bufferFileName). Without
    // a backend nothing is ever sent.
    explicit VoiceAnalytics(const QString& bufferPath, QObject* parent = nullptr);
    VoiceAnalytics(const QString& bufferPath, const BackendContext* backend, QObject* parent = nullptr);

    // Keeps one handled command: its id and timestamp are made here. Main thread;
    // never fails.
    void record(VoiceCommandRecord entry);
    // Sends the oldest records not yet in flight, when a token is stored and the
    // base URL is HTTPS; otherwise they wait.
    void flush();
    // The quit's wait for the uploads in flight: runs events (the event loop has
    // ended by then) until every one is answered or `deadline` passes. What is
    // still unanswered stays buffered for the next run.
    void finishUploads(QDeadlineTimer deadline);
    // Forgets every buffered and in-flight record, deletes the buffer file (a
    // missing file is fine) and zeroes the counters. Never fails. Safe from any
    // thread: elsewhere than this object's thread it is queued to it.
    void reset();

    qint64 totalCalls() const { return m_totalCalls; }
    qint64 localResolved() const { return m_localResolved; }
    qint64 llmCalls() const { return m_llmCalls; }
    qsizetype bufferedCount() const { return m_buffer.entries().size(); }
    qsizetype inFlightCount() const { return m_buffer.inFlightCount(); }
    const QList<VoiceCommandRecord>& buffered() const { return m_buffer.entries(); }

Q_SIGNALS:
    // An upload's answer (or its failure) was applied to the buffer.
    void uploadSettled();

private:
    const BackendContext* m_backend = nullptr;
    TelemetryBuffer<VoiceCommandRecord> m_buffer;
    qint64 m_totalCalls = 0;
    qint64 m_localResolved = 0;
    qint64 m_llmCalls = 0;
};
