#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

struct BackendContext;
class AnalyticsWorker;
class QThread;
class UserDefaults;

// The product-analytics recorder: events from any thread, kept in a buffer file
// and uploaded in batches. The buffer, the uploads and every file write belong to
// one worker thread with its own network access; `log` only builds the entry and
// hands it over. One per process, created by the composition root.
class Analytics : public QObject
{
    Q_OBJECT
public:
    static inline const QString bufferFileName = QStringLiteral("product-analytics-buffer.json");
    static constexpr int flushThreshold = 10; // buffered entries from which each new one starts an upload
    static constexpr int bufferCap = 1000;
    static constexpr int batchSize = 20;
    static constexpr int eventNameLimit = 64;

    // One recorded event, as the buffer file keeps it.
    struct Entry
    {
        QString id;
        QString ts;
        QString platform;
        QString event;
        QString propsJSON; // compact JSON object text, or empty
        QString anonId;
        QString sessionId;
        std::optional<QString> region;
        std::optional<QString> appVersion;

        template <typename Self, typename Visit> static void fields(Self& r, Visit&& visit)
        {
            visit("id", r.id);
            visit("ts", r.ts);
            visit("platform", r.platform);
            visit("event", r.event);
            visit("propsJSON", r.propsJSON);
            visit("anonId", r.anonId);
            visit("sessionId", r.sessionId);
            visit("region", r.region);
            visit("appVersion", r.appVersion);
        }
        // None when a required text field is missing or any field is of another type.
        static std::optional<Entry> fromJson(const QJsonObject& object);
        // What the backend receives: "props" as an object, no "propsJSON".
        QJsonObject uploadForm() const;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    struct Dependencies
    {
        QString bufferPath;                      // normally Paths::file(bufferFileName)
        UserDefaults* defaults = nullptr;        // keeps the anonymous id; none: a new one per process
        const BackendContext* backend = nullptr; // base URL, token store, TLS; none: nothing is sent
        QString appVersion;                      // empty: the application's, or none
    };

    // A recorder that keeps its buffer but never uploads.
    explicit Analytics(const QString& bufferPath, QObject* parent = nullptr);
    explicit Analytics(const Dependencies& deps, QObject* parent = nullptr);
    // Stops the worker (see stop()), so every logged event is on disk.
    ~Analytics() override;

    // Records an event; any thread, returns at once, never fails. `props` must be
    // JSON-compatible; empty properties are recorded as none.
    void log(const QString& event, const QJsonObject& props = {});
    // The same for properties that take work to make (a report read from a file):
    // `make` runs on the recorder's own thread, in turn with what was logged
    // before; when it gives none, nothing is recorded.
    void logWhenMade(const QString& event, std::function<std::optional<QJsonObject>()> make);
    // Starts one upload attempt (the app does this when it quits).
    void flush();
    // Forgets every buffered and in-flight event and deletes the buffer file (a
    // missing file is fine). Queued after what was logged before it. Never fails.
    void reset();

    QString anonId() const { return m_anonId; }
    QString sessionId() const { return m_sessionId; }

    // A look at the worker's state once everything queued so far has run. Blocks;
    // never call it from the worker.
    QList<Entry> buffered() const;
    qsizetype bufferedCount() const;
    qsizetype inFlightCount() const;

    // Lets the worker finish what is queued and the uploads in flight (such as the
    // one started when the app quits) within `limit`; an upload still unanswered
    // then is cut off and its entries stay buffered. Nothing is accepted
    // afterwards. False when the worker did not stop in time (it is then left behind).
    bool stop(std::chrono::milliseconds limit = std::chrono::seconds(2));

private:
    static QString propsText(const QJsonObject& props);
    Entry newEntry(const QString& event, const QJsonObject& props) const;

    QString m_anonId;
    QString m_sessionId;
    std::optional<QString> m_region;
    std::optional<QString> m_appVersion;
    QThread* m_thread = nullptr;
    AnalyticsWorker* m_worker = nullptr;
};
