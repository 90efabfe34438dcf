#pragma once

#include "telemetry/Analytics.h"
#include "telemetry/TelemetryBuffer.h"

#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSslConfiguration>
#include <QString>

#include <optional>

class QNetworkAccessManager;
class TokenStore;

// The product-analytics state, living on the recorder's own thread: every change
// of the buffer, every file write and every upload decision runs here, in the
// order it was queued.
class AnalyticsWorker : public QObject
{
    Q_OBJECT
public:
    using Entry = Analytics::Entry;

    struct Upload
    {
        QString baseUrl;
        const TokenStore* tokens = nullptr; // read from its in-memory cache only
        std::optional<QSslConfiguration> tls;
    };

    // The buffer file is read at the first step that needs it, on the recorder's
    // own thread: never at the start.
    AnalyticsWorker(const QString& bufferPath, std::optional<Upload> upload);

    void append(Entry entry);
    void uploadBatch();
    void reset();
    // Takes nothing new and starts no upload. The uploads in flight (such as the
    // one started when the app quits) may finish until `deadline`; what is still
    // in flight then is aborted, its entries staying buffered. Then the thread stops.
    void finish(QDeadlineTimer deadline);

    // Writes now what a burst of events left for later.
    void writePending()
    {
        if (m_writeQueued)
            writeBuffer();
    }
    const QList<Entry>& buffer() const { return m_buffer.entries(); }
    qsizetype inFlightCount() const { return m_buffer.inFlightCount(); }

private:
    void applyUploadResult(const QStringList& ids, int status);
    void stopThread();
    void writeBuffer();
    void writeBufferSoon();
    QNetworkAccessManager* network();

    TelemetryBuffer<Entry> m_buffer;
    std::optional<Upload> m_upload;
    QNetworkAccessManager* m_network = nullptr; // made on this thread, at the first upload
    bool m_finishing = false;
    bool m_stopped = false;
    bool m_writeQueued = false;
};
