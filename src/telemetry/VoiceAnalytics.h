#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

// The voice-command recorder: one record per spoken command, buffered and
// uploaded in batches, with running counters. One per process.
class VoiceAnalytics : public QObject
{
    Q_OBJECT
public:
    static inline const QString bufferFileName = QStringLiteral("voice-analytics-buffer.json");

    // `bufferPath`: the buffer file, normally Paths::file(bufferFileName).
    explicit VoiceAnalytics(const QString& bufferPath, QObject* parent = nullptr);

    // Forgets every buffered and in-flight record, deletes the buffer file (a
    // missing file is fine) and zeroes the counters. Never fails. Safe from any
    // thread: elsewhere than this object's thread it is queued to it.
    void reset();

    qint64 totalCalls() const { return m_totalCalls; }
    qint64 localResolved() const { return m_localResolved; }
    qint64 llmCalls() const { return m_llmCalls; }
    qsizetype bufferedCount() const { return m_buffer.size(); }
    qsizetype inFlightCount() const { return m_inFlight.size(); }

protected:
    QString m_bufferPath;
    QList<QJsonObject> m_buffer;
    QSet<QString> m_inFlight;
    qint64 m_totalCalls = 0;
    qint64 m_localResolved = 0;
    qint64 m_llmCalls = 0;
};
