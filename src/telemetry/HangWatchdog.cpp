#include "telemetry/HangWatchdog.h"

#include "platform/AtomicFile.h"

#include <QFile>
#include <QJsonDocument>

namespace {

HangWatchdog::Millis steadyNow()
{
    return std::chrono::duration_cast<HangWatchdog::Millis>(std::chrono::steady_clock::now().time_since_epoch());
}

const QString hangMsKey = QStringLiteral("hangMs");

} // namespace

HangWatchdog::HangWatchdog(Dependencies deps, QObject* parent) : QObject(parent), m_deps(std::move(deps))
{
    m_timer.setInterval(m_deps.interval);
    connect(&m_timer, &QTimer::timeout, this, [this] { beat(steadyNow()); });
}

HangWatchdog::~HangWatchdog()
{
    stop();
}

void HangWatchdog::start()
{
    if (m_watcher.joinable())
        return;
    beat(steadyNow());
    m_timer.start();
    m_stopping = false;
    m_watcher = std::thread([this] {
        std::unique_lock lock(m_mutex);
        while (!m_wake.wait_for(lock, m_deps.interval, [this] { return m_stopping; })) {
            lock.unlock();
            check(steadyNow());
            lock.lock();
        }
    });
}

void HangWatchdog::stop()
{
    m_timer.stop();
    if (!m_watcher.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_watcher.join();
}

void HangWatchdog::beat(Millis now)
{
    std::optional<Millis> ended;
    {
        std::lock_guard lock(m_mutex);
        if (m_lastBeat && (m_hanging || now - *m_lastBeat >= m_deps.threshold)) {
            ended = now - *m_lastBeat;
            m_hanging = false;
            AtomicFile::remove(m_deps.recordPath);
        }
        m_lastBeat = now;
    }
    if (ended && m_deps.onHangEnded)
        m_deps.onHangEnded(*ended);
}

void HangWatchdog::check(Millis now)
{
    std::lock_guard lock(m_mutex);
    if (!m_lastBeat || now - *m_lastBeat < m_deps.threshold)
        return;
    m_hanging = true;
    QJsonObject record = m_deps.runInfo;
    record.insert(hangMsKey, qint64((now - *m_lastBeat).count()));
    AtomicFile::write(m_deps.recordPath, QJsonDocument(record).toJson(QJsonDocument::Compact));
}

std::optional<std::pair<HangWatchdog::Millis, QJsonObject>> HangWatchdog::readRecord(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
    if (!record.value(hangMsKey).isDouble())
        return std::nullopt;
    return std::pair{Millis(record.value(hangMsKey).toInteger()), record};
}
