#include "reports/ReportPeriod.h"

#include "platform/Clock.h"
#include "store/AppStore.h"
#include "store/DateUtils.h"

#include <QTimer>

namespace {

// 64-bit FNV-1a: fingerprints are compared within one run only, any stable hash does.
class Hasher
{
public:
    void add(QStringView text)
    {
        for (QChar c : text)
            addByte(c.unicode() & 0xFF), addByte(c.unicode() >> 8);
        addByte(0xFF); // ends the text, so "ab"+"c" differs from "a"+"bc"
    }
    void add(qint64 n)
    {
        for (int i = 0; i < 8; ++i)
            addByte(quint8(quint64(n) >> (8 * i)));
    }
    template <typename T> void add(const std::optional<T>& value)
    {
        add(qint64(value.has_value()));
        if (value)
            add(*value);
    }
    quint64 value() const { return m_hash; }

private:
    void addByte(quint8 b)
    {
        m_hash ^= b;
        m_hash *= 0x100000001b3ULL;
    }
    quint64 m_hash = 0xcbf29ce484222325ULL;
};

} // namespace

ReportPeriod::ReportPeriod(AppStore& store, Clock& clock, ReportExporter* exporter, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_clock(clock)
    , m_exporter(exporter)
{
    const QDateTime now = m_clock.now();
    setBounds(periodBounds(QStringLiteral("month"), today(), m_clock.timeZone()));
    m_customFrom = now.toTimeZone(m_clock.timeZone()).addDays(-30);
    m_customTo = now;
    m_lastInputs = inputs();
    for (auto signal : {&AppStore::tasksChanged, &AppStore::timeEntriesChanged, &AppStore::tagsChanged})
        connect(&m_store, signal, this, &ReportPeriod::scheduleFingerprint);
}

QString ReportPeriod::today() const
{
    return dayKeyOf(m_clock.now(), m_clock.timeZone());
}

QString ReportPeriod::periodLabel() const
{
    return dayKeyLabel(m_from) + QStringLiteral(" to ") + dayKeyLabel(m_to);
}

bool ReportPeriod::exportCapped() const
{
    return m_range == ReportRange::Custom && m_report.spanDays > 366;
}

bool ReportPeriod::exportDisabled() const
{
    return m_report.byTask.isEmpty() || exportCapped();
}

std::pair<QDateTime, QDateTime> ReportPeriod::customFromBounds() const
{
    const QDateTime lower = m_customTo.toTimeZone(m_clock.timeZone()).addDays(-365);
    return {lower, std::max(lower, std::min(m_clock.now(), m_customTo))};
}

std::pair<QDateTime, QDateTime> ReportPeriod::customToBounds() const
{
    const QDateTime yearOn = m_customFrom.toTimeZone(m_clock.timeZone()).addDays(365);
    return {m_customFrom, std::max(m_customFrom, std::min(m_clock.now(), yearOn))};
}

void ReportPeriod::appear()
{
    m_shown = true;
    requestRangePull();
    m_fingerprint = computeFingerprint();
    recompute();
}

void ReportPeriod::disappear()
{
    m_shown = false;
    m_fingerprintPending = false; // drops the refresh still waiting
}

void ReportPeriod::selectRange(ReportRange range)
{
    m_range = range;
    if (m_showAllTasks) {
        m_showAllTasks = false;
        Q_EMIT showAllTasksChanged();
    }
    if (range == ReportRange::Custom) {
        applyCustomRange();
        return;
    }
    setBounds(periodBounds(rangeRawValue(range), today(), m_clock.timeZone()));
    requestRangePull();
    inputsMaybeChanged();
}

void ReportPeriod::selectRange(const QString& raw)
{
    if (auto range = rangeFromRawValue(raw))
        selectRange(*range);
}

void ReportPeriod::applyCustomRange()
{
    const QTimeZone zone = m_clock.timeZone();
    setBounds({dayKeyOf(m_customFrom, zone), dayKeyOf(m_customTo, zone)});
    requestRangePull();
    inputsMaybeChanged();
}

void ReportPeriod::setCustomFrom(const QDateTime& from)
{
    m_customFrom = from;
    Q_EMIT customDatesChanged();
    applyCustomRange();
}

void ReportPeriod::setCustomTo(const QDateTime& to)
{
    m_customTo = to;
    Q_EMIT customDatesChanged();
    applyCustomRange();
}

void ReportPeriod::stepRange(int direction)
{
    if (m_range == ReportRange::Custom)
        return;
    setBounds(periodRange(rangeRawValue(m_range), m_from, direction, m_clock.timeZone()));
    requestRangePull();
    inputsMaybeChanged();
}

void ReportPeriod::setSelectedProjectId(const std::optional<QString>& id)
{
    const bool changed = id != m_selectedProjectId;
    m_selectedProjectId = id;
    if (changed)
        Q_EMIT selectedProjectIdChanged();
    inputsMaybeChanged();
}

void ReportPeriod::setSelectedProjectIdText(const QString& id)
{
    setSelectedProjectId(id.isEmpty() ? std::nullopt : std::optional(id));
}

void ReportPeriod::showAll()
{
    if (m_showAllTasks)
        return;
    m_showAllTasks = true;
    Q_EMIT showAllTasksChanged();
}

void ReportPeriod::exportReport(ExportFormat format)
{
    if (!m_exporter || exportDisabled())
        return;
    const ExportRequest request{m_report.entries, m_store.tasks(), m_store.tags(), m_from, m_to,
                                m_selectedProjectId, m_clock.now(), m_clock.timeZone()};
    const ExportOutcome outcome = m_exporter->exportReport(format, request);
    if (outcome.kind == ExportOutcome::Kind::Cancelled)
        return;
    std::optional<QString> error;
    if (outcome.kind == ExportOutcome::Kind::Failed)
        error = outcome.error;
    if (error != m_exportError) {
        m_exportError = error;
        Q_EMIT exportErrorChanged();
    }
}

quint64 ReportPeriod::computeFingerprint() const
{
    Hasher h;
    for (const TaskModel& t : m_store.tasks()) {
        h.add(t.id);
        h.add(t.updatedAt);
        h.add(t.title);
        h.add(t.tagId);
        h.add(t.colorIndex);
    }
    for (const TagModel& t : m_store.tags()) {
        h.add(t.id);
        h.add(t.updatedAt);
        h.add(t.name);
        h.add(t.colorIndex);
    }
    for (const TimeEntry& e : m_store.timeEntries()) {
        h.add(e.id);
        h.add(e.taskId);
        h.add(e.startedAt);
        h.add(e.endedAt);
        h.add(e.durationMs);
    }
    return h.value();
}

ReportPeriod::Inputs ReportPeriod::inputs() const
{
    return {m_from, m_to, m_fingerprint, m_selectedProjectId, m_range};
}

void ReportPeriod::setBounds(const std::pair<QString, QString>& bounds)
{
    if (bounds.first == m_from && bounds.second == m_to)
        return;
    m_from = bounds.first;
    m_to = bounds.second;
    Q_EMIT periodChanged();
}

void ReportPeriod::requestRangePull()
{
    if (!m_from.isEmpty() && !m_to.isEmpty())
        m_store.ensureRangeLoaded(m_from, m_to);
}

void ReportPeriod::recompute()
{
    m_report = computeReport(m_store.timeEntries(), m_store.tasksById(), m_store.tagsById(),
                             {m_from, m_to, m_range, m_selectedProjectId}, m_clock.timeZone());
    m_lastInputs = inputs();
    ++m_computations;
    Q_EMIT reportChanged();
}

void ReportPeriod::inputsMaybeChanged()
{
    if (m_shown && inputs() != m_lastInputs)
        recompute();
}

void ReportPeriod::scheduleFingerprint()
{
    if (!m_shown)
        return;
    // One refresh per turn of the event loop, after the store's operation is done.
    if (m_fingerprintPending)
        return;
    m_fingerprintPending = true;
    QTimer::singleShot(0, this, [this] {
        if (!m_fingerprintPending)
            return;
        m_fingerprintPending = false;
        ++m_fingerprintRefreshes;
        m_fingerprint = computeFingerprint();
        inputsMaybeChanged();
    });
}
