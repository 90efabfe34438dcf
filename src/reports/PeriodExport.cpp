/*
 * Gathers the report a period shows into a request and hands it to an asynchronous exporter.
 * Whether an export is possible is worked out from the period on each read, so the period's
 * signals are passed on as availabilityChanged. The only state kept here is the last failure,
 * which run() updates after the wait.
 */
#include "reports/PeriodExport.h"

#include "reports/ReportPeriod.h"

#include "platform/Clock.h"
#include "store/AppStore.h"

#include <QPointer>

PeriodExport::PeriodExport(const ReportPeriod& period, AppStore& store, Clock& clock, ReportExporter* exporter,
                           QObject* parent)
    : QObject(parent), m_period(period), m_store(store), m_clock(clock), m_exporter(exporter)
{
    connect(&period, &ReportPeriod::reportChanged, this, &PeriodExport::availabilityChanged);
    connect(&period, &ReportPeriod::pendingChanged, this, &PeriodExport::availabilityChanged);
}

bool PeriodExport::capped() const
{
    // The limit lets a leap year through: 1 January to 31 December 2024 is 366 days.
    return m_period.range() == ReportRange::Custom && m_period.report().spanDays > 366;
}

bool PeriodExport::disabled() const
{
    return m_period.report().byTask.isEmpty() || capped() || m_period.pending();
}

void PeriodExport::start(ExportFormat format)
{
    if (!m_exporter || disabled())
        return;
    run(format, ExportRequest{m_period.report().entries, m_store.tasks(), m_store.tags(), m_period.rangeFrom(),
                              m_period.rangeTo(), m_period.selectedProjectId(), m_clock.now(), m_clock.timeZone()});
}

QCoro::Task<> PeriodExport::run(ExportFormat format, ExportRequest request)
{
    // The user chooses the place while the app runs on: the page can be gone after it.
    const QPointer<PeriodExport> self(this);
    const ExportOutcome outcome = co_await m_exporter->exportReport(format, std::move(request));
    // `self` is tested before any member is touched after the wait. A cancelled export leaves an
    // earlier failure standing, while a saved one clears it.
    if (!self || outcome.kind == ExportOutcome::Kind::Cancelled)
        co_return;
    std::optional<QString> error;
    if (outcome.kind == ExportOutcome::Kind::Failed)
        error = outcome.error;
    if (error != m_error) {
        m_error = error;
        Q_EMIT errorChanged();
    }
}
