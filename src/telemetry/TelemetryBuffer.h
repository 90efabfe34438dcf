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
#include <utility>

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

    // A full buffer of either recorder is a few hundred KB (crash events of 3.5 KB
    // each would fill one to some MB); a larger file is not a buffer of ours.
    static constexpr qint64 readLimit = 8 * 1024 * 1024;

    // The buffer file's entries, read at the first use (on the thread that uses
    // the buffer, not at the start); none when it is missing or cannot be read or
    // decoded. A file that does not decode, or is larger than `readLimit`, is set
    // aside under a name of its own, never read again (`what` names it in the log).
    TelemetryBuffer(QString path, const char* what, Refusals refusals)
        : m_path(std::move(path)), m_what(what), m_refusals(refusals)
    {
    }

    const QList<Entry>& entries() const { return all(); }
    qsizetype inFlightCount() const { return m_inFlight.size(); }
    bool hasUnsent() const
    {
        return std::any_of(all().cbegin(), all().cend(), [&](const Entry& e) { return !m_inFlight.contains(e.id); });
    }

    // Appends; the oldest beyond `cap` go.
    void append(Entry entry, qsizetype cap)
    {
        QList<Entry>& entries = all();
        entries.append(std::move(entry));
        if (entries.size() > cap)
            entries.remove(0, entries.size() - cap);
    }

    // The oldest entries not in flight, at most `size`.
    Batch nextBatch(qsizetype size) const
    {
        Batch batch;
        for (const Entry& entry : all()) {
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
        all().removeIf([&](const Entry& entry) { return sent.contains(entry.id); });
        write();
        return verdict;
    }

    void write() const
    {
        QByteArray out;
        out.reserve(all().size() * 256 + 2);
        JsonFields::writeArray(all(), out);
        AtomicFile::write(m_path, out);
    }

    // Forgets every buffered and in-flight entry and deletes the file (a missing
    // file is fine).
    void clear()
    {
        m_entries.clear();
        m_read = true; // the file goes: nothing is left to read
        m_inFlight.clear();
        AtomicFile::remove(m_path);
    }

private:
    QList<Entry>& all() const
    {
        if (!std::exchange(m_read, true))
            m_entries = read(m_path, m_what);
        return m_entries;
    }

    static QList<Entry> read(const QString& path, const char* what)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        if (file.size() > readLimit) {
            qCWarning(lcAnalytics) << "the" << what << "buffer is larger than any buffer of ours (" << file.size()
                                   << "bytes); it is set aside unread and the buffer starts empty";
            setAside(path, file.read(damagedHead));
            return {};
        }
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
        qCWarning(lcAnalytics) << "the" << what << "buffer could not be read; starting empty";
        setAside(path, bytes);
        return {};
    }

    // Kept under another name (`read`: what was read of it), the file is not read again.
    static void setAside(const QString& path, const QByteArray& read)
    {
        if (!AtomicFile::keepDamagedCopy(path, read).isEmpty())
            AtomicFile::remove(path);
    }

    static constexpr qint64 damagedHead = 64 * 1024; // what names a huge file set aside

    QString m_path;
    const char* m_what;
    mutable QList<Entry> m_entries;
    mutable bool m_read = false;
    QSet<QString> m_inFlight;
    Refusals m_refusals;
};
