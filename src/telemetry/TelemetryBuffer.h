#pragma once

#include "platform/JsonFields.h"

#include "platform/AtomicFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QLoggingCategory>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcAnalytics)

// What an upload's answer means for its batch: sent (2xx), refused for good, or
// kept for another attempt.
enum class UploadVerdict { Sent, Refused, Kept };
// Which answers other than 2xx refuse a batch.
enum class Refusals {
    None,         // none: every other answer keeps it
    ClientErrors, // 400 to 499 but 401 and 429; any other answer keeps it
};
UploadVerdict uploadVerdict(int status, Refusals refusals);

// A recorder's buffer: its entries in the order recorded, kept in a JSON file and
// capped to the newest, sent in batches of the oldest not yet in flight. The one
// set of buffer and upload rules of the product and the voice analytics; `Entry`
// has an "id", a field list (`fields`, the file's form), `fromJson` and `uploadForm`.
template <typename Entry> class TelemetryBuffer
{
public:
    struct Batch
    {
        QStringList ids;
        QJsonArray events; // the entries' upload forms
        // What the backend receives: {"events": [...]}.
        QByteArray body() const
        {
            return QJsonDocument(QJsonObject{{QStringLiteral("events"), events}}).toJson(QJsonDocument::Compact);
        }
    };

    // The buffer file's entries, or none when it is missing or cannot be read or
    // decoded; bytes that do not decode are kept beside it (`what` names it in the log).
    TelemetryBuffer(QString path, const char* what, Refusals refusals)
        : m_path(std::move(path)), m_entries(read(m_path, what)), m_refusals(refusals)
    {
    }

    const QList<Entry>& entries() const { return m_entries; }
    qsizetype inFlightCount() const { return m_inFlight.size(); }
    bool hasUnsent() const
    {
        return std::any_of(m_entries.cbegin(), m_entries.cend(), [&](const Entry& e) { return !m_inFlight.contains(e.id); });
    }

    // Appends; the oldest beyond `cap` go.
    void append(Entry entry, qsizetype cap)
    {
        m_entries.append(std::move(entry));
        if (m_entries.size() > cap)
            m_entries.remove(0, m_entries.size() - cap);
    }

    // The oldest entries not in flight, at most `size`.
    Batch nextBatch(qsizetype size) const
    {
        Batch batch;
        for (const Entry& entry : m_entries) {
            if (m_inFlight.contains(entry.id))
                continue;
            batch.events.append(entry.uploadForm());
            batch.ids.append(entry.id);
            if (batch.ids.size() == size)
                break;
        }
        return batch;
    }
    void markInFlight(const QStringList& ids)
    {
        for (const QString& id : ids)
            m_inFlight.insert(id);
    }

    // The batch's answer came: it leaves the flight, and, sent or refused, the
    // buffer (the file is written then). A refused batch is logged as dropped.
    UploadVerdict settle(const QStringList& ids, int status, const char* what)
    {
        for (const QString& id : ids)
            m_inFlight.remove(id);
        const UploadVerdict verdict = uploadVerdict(status, m_refusals);
        if (verdict == UploadVerdict::Kept)
            return verdict;
        if (verdict == UploadVerdict::Refused)
            qCWarning(lcAnalytics) << "the backend refused" << ids.size() << what << "with status" << status
                                   << "; they are dropped";
        const QSet<QString> sent(ids.cbegin(), ids.cend());
        m_entries.removeIf([&](const Entry& entry) { return sent.contains(entry.id); });
        write();
        return verdict;
    }

    void write() const
    {
        QByteArray out;
        out.reserve(m_entries.size() * 256 + 2);
        JsonFields::writeArray(m_entries, out);
        AtomicFile::write(m_path, out);
    }

    // Forgets every buffered and in-flight entry and deletes the file (a missing
    // file is fine).
    void clear()
    {
        m_entries.clear();
        m_inFlight.clear();
        AtomicFile::remove(m_path);
    }

private:
    static QList<Entry> read(const QString& path, const char* what)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = file.readAll();
        const QJsonDocument doc = QJsonDocument::fromJson(bytes);
        QList<Entry> entries;
        bool readable = doc.isArray();
        for (const QJsonValue& value : doc.array()) {
            const auto entry = Entry::fromJson(value.toObject());
            if (!entry) {
                readable = false;
                break;
            }
            entries.append(*entry);
        }
        if (readable)
            return entries;
        // The next write replaces the file; what it held is kept first.
        qCWarning(lcAnalytics) << "the" << what << "buffer could not be read; starting empty";
        AtomicFile::keepDamagedCopy(path, bytes);
        return {};
    }

    QString m_path;
    QList<Entry> m_entries;
    QSet<QString> m_inFlight;
    Refusals m_refusals;
};
