#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

// The product-analytics recorder: buffered events, uploaded in batches. One per
// process, created by the composition root.
class Analytics : public QObject
{
    Q_OBJECT
public:
    static inline const QString bufferFileName = QStringLiteral("product-analytics-buffer.json");

    // `bufferPath`: the buffer file, normally Paths::file(bufferFileName).
    explicit Analytics(const QString& bufferPath, QObject* parent = nullptr);

    // Forgets every buffered and in-flight event and deletes the buffer file (a
    // missing file is fine). Never fails. Used when the session is cleared.
    void reset();

    qsizetype bufferedCount() const { return m_buffer.size(); }
    qsizetype inFlightCount() const { return m_inFlight.size(); }

protected:
    QString m_bufferPath;
    QList<QJsonObject> m_buffer;
    QSet<QString> m_inFlight; // ids of the events being uploaded
};
