#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// Notices when the main thread stops answering. Every event the main thread
// delivers, and each turn of its event loop, is a beat, and the loop going to
// wait says it is idle; a thread
// of its own checks the beats only while the loop is at work, so an idle app
// wakes for nothing. While no beat has come for the threshold during work, the
// hang so far is kept in a record file, so a process that never recovers is
// still reported at the next launch; a hang that ends is handed to `onHangEnded`
// and its record removed. Once a hang is found, what the main thread is doing is
// asked of `sample`, and kept with the record and the hang.
class HangWatchdog : public QObject
{
    Q_OBJECT
public:
    using Millis = std::chrono::milliseconds;

    struct Dependencies
    {
        QString recordPath;
        QJsonObject runInfo; // stored with the record
        Millis threshold{2000};
        Millis interval{250}; // of the record's updates while a hang lasts
        // On the main thread: the hang's length and its sample (empty when none was taken).
        std::function<void(Millis, const QJsonObject& sample)> onHangEnded;
        std::function<void()> onRest; // on the watching thread, when it waits for work to watch
        // On the watching thread, while the main thread hangs: properties that say
        // what it is doing, stored with the record. Asked again at the next look
        // while it gives nothing.
        std::function<QJsonObject()> sample;
    };

    explicit HangWatchdog(Dependencies deps, QObject* parent = nullptr);
    ~HangWatchdog() override;

    // Follows this object's thread (the main thread) and checks from a thread of its own.
    void start();
    void stop();

    // The two halves, with times on the steady clock: the watched thread at work
    // (a beat) or gone idle (a rest), and the watchdog's look at it.
    void beat(Millis now);
    void rest(Millis now);
    void check(Millis now);

    // The hang a record holds: its length so far, and the run's information with
    // the hang's sample.
    static std::optional<std::pair<Millis, QJsonObject>> readRecord(const QString& path);
    static std::optional<std::pair<Millis, QJsonObject>> parseRecord(const QByteArray& bytes);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch();
    // When the watcher next looks, or nothing while the loop is idle. Under the mutex.
    std::optional<Millis> nextLook() const;

    Dependencies m_deps;
    std::mutex m_mutex; // orders the record's writes and its removal
    std::optional<Millis> m_lastBeat;
    bool m_idle = false;
    bool m_hanging = false;
    QJsonObject m_sample;    // of the hang under way
    bool m_resting = false;  // the watcher waits for work, with no deadline
    bool m_workSeen = false; // a beat came while it rested
    std::thread m_watcher;
    std::condition_variable m_wake;
    bool m_stopping = false;
    QMetaObject::Connection m_aboutToBlock;
    QMetaObject::Connection m_awake;
};
