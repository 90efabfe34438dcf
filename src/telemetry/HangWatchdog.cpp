/*
 * Detects when a thread's event loop stops answering, by watching it from a second thread. start
 * hooks the application's events and the dispatcher's signals, which call beat and rest; the
 * watcher thread runs watch, which sleeps until the time nextLook gives and then calls check.
 * check marks the hang, takes a stack sample and writes the record. The next beat or rest ends the
 * hang, removes the record and calls onHangEnded. m_mutex guards the state the two threads share.
 */
#include "telemetry/HangWatchdog.h"

#include "platform/AtomicFile.h"
#include "platform/JsonFields.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>

namespace {

// A steady clock, so setting the system time neither fakes nor hides a hang. watch turns these
// values back into time points of the same clock.
HangWatchdog::Millis steadyNow()
{
    return std::chrono::duration_cast<HangWatchdog::Millis>(std::chrono::steady_clock::now().time_since_epoch());
}

// The record's own field, beside the run's information and the sample: how long
// the hang has lasted so far.
struct HangLength
{
    qint64 hangMs = 0;

    template <typename Self, typename Visit> static void fields(Self& r, Visit&& visit) { visit("hangMs", r.hangMs); }
};

} // namespace

HangWatchdog::HangWatchdog(Dependencies deps, QObject* parent) : QObject(parent), m_deps(std::move(deps)) {}

HangWatchdog::~HangWatchdog()
{
    stop();
}

void HangWatchdog::start()
{
    // A second start while the watcher runs changes nothing.
    if (m_watcher.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = false;
        m_idle = false;
    }
    beat(steadyNow());
    // Every event of this thread passes the application's filters: the loop's own
    // activity is the beat, and its going to wait says there is nothing to watch.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread())) {
        // Direct, so the call runs before the loop blocks; a queued one would wait for the loop to
        // wake.
        m_aboutToBlock = connect(
            dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { rest(steadyNow()); },
            Qt::DirectConnection);
        m_awake = connect(
            dispatcher, &QAbstractEventDispatcher::awake, this, [this] { beat(steadyNow()); }, Qt::DirectConnection);
    }
    m_watcher = std::thread([this] { watch(); });
}

void HangWatchdog::stop()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
    disconnect(m_aboutToBlock);
    disconnect(m_awake);
    if (!m_watcher.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock, so the watcher cannot miss it between testing its condition and
        // going to sleep.
        m_stopping = true;
    }
    m_wake.notify_all();
    m_watcher.join();
}

// Returns false so that the event goes on to its receiver.
bool HangWatchdog::eventFilter(QObject*, QEvent*)
{
    beat(steadyNow());
    return false;
}

void HangWatchdog::beat(Millis now)
{
    std::optional<Millis> ended;
    QJsonObject sample;
    bool wake = false;
    {
        // The gap is tested as well as m_hanging, because a hang may end before the watcher has
        // looked. With a threshold of 2000, a last beat at 10000 and this one at 12500, a hang of
        // 2500 is reported.
        std::lock_guard lock(m_mutex);
        // After an idle wait the gap since the last beat is no hang.
        if (m_lastBeat && (m_hanging || (!m_idle && now - *m_lastBeat >= m_deps.threshold))) {
            ended = now - *m_lastBeat;
            // Emptied as well as taken: check samples only when m_sample is empty, so the next
            // hang gets its own stack.
            sample = std::exchange(m_sample, {});
            m_hanging = false;
            // check writes the file under the same lock, so it cannot put the record back after
            // this removal.
            AtomicFile::remove(m_deps.recordPath);
        }
        m_lastBeat = now;
        // The resting watcher is told once; it then looks at the loop itself.
        wake = m_resting && !m_workSeen;
        m_workSeen = m_workSeen || m_resting;
        m_idle = false;
    }
    if (wake)
        m_wake.notify_one();
    // Called after the lock is released, so the callback does not hold up the watcher.
    if (ended && m_deps.onHangEnded)
        m_deps.onHangEnded(*ended, sample);
}

// The loop is about to wait. Only a hang that check has marked is ended here; m_idle then keeps
// the coming wait from counting as one.
void HangWatchdog::rest(Millis now)
{
    std::optional<Millis> ended;
    QJsonObject sample;
    {
        std::lock_guard lock(m_mutex);
        if (m_hanging && m_lastBeat) {
            ended = now - *m_lastBeat;
            sample = std::exchange(m_sample, {});
            m_hanging = false;
            AtomicFile::remove(m_deps.recordPath);
        }
        m_lastBeat = now;
        m_idle = true;
    }
    if (ended && m_deps.onHangEnded)
        m_deps.onHangEnded(*ended, sample);
}

void HangWatchdog::check(Millis now)
{
    std::unique_lock lock(m_mutex);
    if (m_idle || !m_lastBeat || now - *m_lastBeat < m_deps.threshold)
        return;
    m_hanging = true;
    if (m_sample.isEmpty() && m_deps.sample) {
        // Without the lock: the main thread, were it to answer now, must not wait for it.
        const Millis since = *m_lastBeat;
        lock.unlock();
        QJsonObject sample = m_deps.sample();
        lock.lock();
        // A beat or rest during the sampling clears m_hanging, and the sample, perhaps taken after
        // the hang, is dropped.
        if (!m_hanging || m_lastBeat != since)
            return; // it ended meanwhile
        m_sample = std::move(sample);
    }
    // Rewritten at each check while the hang lasts, with the first sample kept and hangMs growing:
    // a last beat at 10000 and a check at 15000 give 5000.
    QJsonObject record = m_deps.runInfo;
    for (const QJsonObject& part : {m_sample, JsonFields::toObject(HangLength{(now - *m_lastBeat).count()})})
        for (auto it = part.constBegin(); it != part.constEnd(); ++it)
            record.insert(it.key(), it.value());
    AtomicFile::write(m_deps.recordPath, QJsonDocument(record).toJson(QJsonDocument::Compact));
}

// Call with the lock held. Beats do not move a wait already begun: with a threshold of 2000 and a
// beat at 10000 the watcher wakes at 12000; if the last beat was then at 11500, check finds no
// hang and the next look is at 13500.
std::optional<HangWatchdog::Millis> HangWatchdog::nextLook() const
{
    if (m_idle || !m_lastBeat)
        return std::nullopt;
    if (m_hanging)
        return steadyNow() + m_deps.interval;
    return *m_lastBeat + m_deps.threshold;
}

void HangWatchdog::watch()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        const std::optional<Millis> next = nextLook();
        if (!next) {
            // Set before the lock is released for onRest, so a beat during that call sets
            // m_workSeen and the wait below returns at once.
            m_resting = true;
            if (m_deps.onRest) {
                lock.unlock();
                m_deps.onRest();
                lock.lock();
            }
            m_wake.wait(lock, [this] { return m_stopping || m_workSeen; });
            m_resting = false;
            m_workSeen = false;
            continue;
        }
        const auto due = std::chrono::steady_clock::time_point(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(*next));
        // True only when stopping; a timeout falls through to the check.
        if (m_wake.wait_until(lock, due, [this] { return m_stopping; }))
            break;
        // check takes the lock itself.
        lock.unlock();
        check(steadyNow());
        lock.lock();
    }
}

std::optional<std::pair<HangWatchdog::Millis, QJsonObject>> HangWatchdog::readRecord(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parseRecord(file.readAll());
}

// The whole record is returned beside the length, so the caller also finds the run's information
// and the sample in it.
std::optional<std::pair<HangWatchdog::Millis, QJsonObject>> HangWatchdog::parseRecord(const QByteArray& bytes)
{
    const QJsonObject record = QJsonDocument::fromJson(bytes).object();
    const auto length = JsonFields::read<HangLength>(record);
    if (!length)
        return std::nullopt;
    return std::pair{Millis(length->hangMs), record};
}
