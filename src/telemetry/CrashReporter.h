#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class Analytics;
class HangWatchdog;
class StackSampler;

// Turns failures into product events. Three sources leave a file behind that the
// next launch reports once: an uncaught C++ exception (a breadcrumb, "crash" from
// "nsexception"), a fatal signal (a fixed-size record, "crash" from "metrickit")
// and a main thread that stopped answering for 2 s (a hang record, "hang" from
// "metrickit"; a hang that ends while the app runs is reported at once). A hang
// carries the main thread's stack as it was when the hang was found, in the
// crash's form.
class CrashReporter
{
public:
    static inline const QString breadcrumbFileName = QStringLiteral("crash-breadcrumb.json");
    static inline const QString signalRecordFileName = QStringLiteral("crash-signal.bin");
    static inline const QString hangRecordFileName = QStringLiteral("hang-record.json");
    static constexpr int frameLimit = 40;
    static constexpr int frameTextLimit = 160;
    static constexpr int exceptionNameLimit = 80;
    static constexpr qsizetype payloadLimit = 3500; // bytes of an event's compact JSON properties
    // A breadcrumb or hang record of ours is a few KB; a larger file is removed unread.
    static constexpr qint64 crashFileLimit = 8 * 1024 * 1024;

    // What a failed run says of itself, as the system's reports would; a hang
    // record keeps it by this list.
    struct Metadata
    {
        QString build;
        QString os;
        QString arch;

        template <typename Self, typename Visit> static void fields(Self& r, Visit&& visit)
        {
            visit("build", r.build);
            visit("os", r.os);
            visit("arch", r.arch);
        }
    };
    struct Report;

    struct Dependencies
    {
        Analytics* analytics = nullptr;
        QString folder;     // where the breadcrumb and the records live
        QString appVersion; // empty: "?"
        QString build;      // empty: "?"
        std::chrono::milliseconds hangThreshold{2000};
    };

    explicit CrashReporter(Dependencies deps);
    ~CrashReporter();

    // Sets the uncaught-exception handler and the fatal-signal handler, and starts
    // watching the main thread. Call once, on the main thread, after
    // reportPendingCrash (the handlers empty the signal record).
    void install();
    // Reports what an earlier run left behind, each file once. The files are taken
    // now; what they hold is read on the product recorder's thread.
    void reportPendingCrash();

    // The uncaught-exception handler's body: writes the breadcrumb.
    void recordException(const QString& exceptionName, const QStringList& symbolLines) const;

    // The steps, for tests.
    static QJsonObject breadcrumb(const QString& exceptionName, const QStringList& symbolLines);
    Report appContext(const std::optional<Metadata>& metadata, const QString& source) const;
    void flattenCallStackTree(const QString& event, QJsonObject props, const QByteArray& treeJson) const;
    // A stack taken in this process (return addresses, innermost first) as a crash
    // report gives it: "frames" and "binaries", each left out when empty.
    static QJsonObject stackProperties(const std::vector<std::uintptr_t>& addresses);
    // The properties as sent: frames dropped from the end, then the binaries, then
    // every frame, until the JSON fits payloadLimit, counting the "framesTruncated"
    // that marks dropped frames.
    static QJsonObject cappedProperties(QJsonObject props, QJsonArray frames, QJsonObject binaries);
    static qsizetype payloadSize(const QJsonObject& props, const QJsonArray& frames, const QJsonObject& binaries);
    Metadata currentMetadata() const;

    QString breadcrumbPath() const;
    QString signalRecordPath() const;
    QString hangRecordPath() const;

private:
    struct CallPath
    {
        QJsonArray frames;
        QJsonObject binaries;
    };
    // The busiest path through a call-stack tree, root first, and the binaries on it.
    static CallPath followCallStackTree(const QByteArray& treeJson);
    // A hang of `length` in the run `run`, with the frames and binaries of `stack`.
    void reportHang(const Metadata& run, std::chrono::milliseconds length, const QJsonObject& stack) const;
    static QJsonObject hangProperties(Report report, std::chrono::milliseconds length, const QJsonObject& stack);
    static Report withMetadata(Report report, const Metadata& metadata);
    // The bytes of a file an earlier run left, and the file gone; none when there was
    // none or it was too large to be ours.
    static std::optional<QByteArray> takeFile(const QString& path);
    void sendCapped(const QString& event, const QJsonObject& props, const QJsonArray& frames,
                    const QJsonObject& binaries) const;
    void reportBreadcrumb();
    void reportSignalRecord();
    void reportHangRecord();

    Dependencies m_deps;
    std::unique_ptr<StackSampler> m_sampler; // of the main thread, for the watchdog's thread
    std::unique_ptr<HangWatchdog> m_watchdog;
};
