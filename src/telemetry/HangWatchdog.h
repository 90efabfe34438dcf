#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// Notices when the main thread stops answering. The main thread beats on a timer;
// a thread of its own checks the beats. While no beat has come for the threshold,
// the hang so far is kept in a record file, so a process that never recovers is
// still reported at the next launch; a hang that ends is handed to `onHangEnded`
// and its record removed.
class HangWatchdog : public QObject
{
    Q_OBJECT
public:
    using Millis = std::chrono::milliseconds;

    struct Dependencies
    {
        QString recordPath;
        QJsonObject runInfo;            // stored with the record
        Millis threshold{2000};
        Millis interval{250};           // of the beats and of the checks
        std::function<void(Millis)> onHangEnded; // on the main thread
    };

    explicit HangWatchdog(Dependencies deps, QObject* parent = nullptr);
    ~HangWatchdog() override;

    // Beats on this object's thread and checks from a thread of its own.
    void start();
    void stop();

    // The two halves, with times on the steady clock: the beat of the watched
    // thread, and the watchdog's look at it.
    void beat(Millis now);
    void check(Millis now);

    // The hang a record holds: its length so far and the run's information.
    static std::optional<std::pair<Millis, QJsonObject>> readRecord(const QString& path);

private:
    Dependencies m_deps;
    QTimer m_timer;
    std::mutex m_mutex; // orders the record's writes and its removal
    std::optional<Millis> m_lastBeat;
    bool m_hanging = false;
    std::thread m_watcher;
    std::condition_variable m_wake;
    bool m_stopping = false;
};
