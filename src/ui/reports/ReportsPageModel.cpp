/*
 * Turns the engine's report into rows and texts for QML and signals when they must be read again.
 * setServices makes the page's own state once and wires the period's signals: a new report runs
 * through rebuildRows and rebuildTasks, a change of pending through followPending, a change of
 * period reloads the narrative if the page is shown. The services may arrive before or after QML
 * completes the object, so whichever of setServices and componentComplete comes second calls
 * appear. Getters that need the period have a fallback for the time before it exists.
 */
#include "ui/reports/ReportsPageModel.h"

#include "platform/Clock.h"
#include "store/AppStore.h"
#include "store/DateUtils.h"
#include "store/TextLimits.h"
#include "ui/design/ToneColor.h"

namespace {

// The bar and its segments share one scale, maxMs: with maxMs 7200000, a bar of 3600000 gets
// fraction 0.5, and its segments of 2700000 and 900000 get 0.375 and 0.125, which add up to the
// bar's. The keys must match the role names given to m_bars in the constructor.
QVariantMap barRow(const ChartBar& bar, qint64 maxMs)
{
    QVariantList segments;
    for (const ChartSegment& s : bar.segments)
        segments.append(QVariantMap{{QStringLiteral("color"), ToneColor::named(s.tone).dot},
                                    {QStringLiteral("fraction"), double(s.ms) / double(maxMs)},
                                    {QStringLiteral("minHeight"), s.minHeight}});
    return {{QStringLiteral("barId"), bar.id},
            {QStringLiteral("label"), bar.label},
            {QStringLiteral("valueText"), bar.valueText},
            {QStringLiteral("totalMs"), bar.totalMs},
            {QStringLiteral("fraction"), double(bar.totalMs) / double(maxMs)},
            {QStringLiteral("minHeight"), bar.minHeight},
            {QStringLiteral("barOpacity"), bar.opacity},
            {QStringLiteral("segments"), segments}};
}

} // namespace

// The row models exist from the start because their properties are CONSTANT: QML may read them
// before the services come, and later reports only replace their rows.
ReportsPageModel::ReportsPageModel(QObject* parent)
    : QObject(parent),
      m_bars(new RowsModel(
          {"barId", "label", "valueText", "totalMs", "fraction", "minHeight", "barOpacity", "segments"}, this)),
      m_projects(new RowsModel({"name", "color", "durationText", "shareText"}, this)),
      m_tasks(new RowsModel({"title", "color", "durationText"}, this))
{
}

// A page dropped while still shown has to tell the period it has gone, which must happen here,
// before the members are destroyed.
ReportsPageModel::~ReportsPageModel()
{
    disappear();
}

void ReportsPageModel::setServices(ReportServices* services)
{
    // A null is ignored without using up the one chance, so a later call with real services still
    // takes effect.
    if (m_period || !services)
        return; // made once: a page's state lives as long as the page
    m_services = services;
    const ReportServices::Dependencies& deps = services->deps();
    m_period = std::make_unique<ReportPeriod>(*deps.store, *deps.clock);
    m_period->setWorkers(deps.workers);
    // The filter and the export are handed the period by reference, so it is made before them;
    // declared after it, they are also destroyed before it.
    m_filter = std::make_unique<ProjectFilterField>(*m_period, *deps.store);
    m_export = std::make_unique<PeriodExport>(*m_period, *deps.store, *deps.clock, deps.exporter);
    // Without a source m_narrative stays null, and the page has no narrative text and shows none.
    if (deps.narrative) {
        m_narrative = new NarrativeLoader(deps.narrative, *deps.clock, this);
        connect(m_narrative, &NarrativeLoader::narrativeChanged, this, &ReportsPageModel::narrativeChanged);
    }
    // Connected before appear() runs below, so that nothing the period signals on its first
    // showing is missed.
    ReportPeriod* p = m_period.get();
    connect(p, &ReportPeriod::periodChanged, this, [this] {
        Q_EMIT periodChanged();
        // A hidden page asks for no narrative; appear() loads the one for the current period when
        // it is shown again.
        if (m_shown)
            loadNarrative();
    });
    connect(p, &ReportPeriod::customDatesChanged, this, &ReportsPageModel::customDatesChanged);
    connect(p, &ReportPeriod::selectedProjectIdChanged, this, &ReportsPageModel::filterChanged);
    connect(p, &ReportPeriod::reportChanged, this, &ReportsPageModel::rebuildRows);
    connect(p, &ReportPeriod::pendingChanged, this, &ReportsPageModel::followPending);
    connect(p, &ReportPeriod::showAllTasksChanged, this, &ReportsPageModel::rebuildTasks);
    Q_EMIT servicesChanged();
    // What a view read before the services came (empty texts) is read again.
    Q_EMIT periodChanged();
    Q_EMIT customDatesChanged();
    Q_EMIT filterChanged();
    Q_EMIT reportChanged();
    Q_EMIT narrativeChanged();
    if (m_complete)
        appear();
}

void ReportsPageModel::componentComplete()
{
    m_complete = true;
    if (m_period)
        appear();
}

// Called by the page as well as by setServices and componentComplete, so a repeated call does
// nothing.
void ReportsPageModel::appear()
{
    if (!m_period || m_shown)
        return;
    m_shown = true;
    m_period->appear();
    loadNarrative();
}

void ReportsPageModel::disappear()
{
    if (!m_period || !m_shown)
        return;
    // Cleared first, so a period change signalled during the call below would load no narrative.
    m_shown = false;
    m_period->disappear();
}

void ReportsPageModel::rebuildRows()
{
    const ReportData& report = m_period->report();
    // Kept as a member, since the bar labels, the spacing and the chart's value flag are read from
    // it later.
    m_chart = chartLayout(report);
    QList<QVariantMap> bars;
    bars.reserve(m_chart.bars.size());
    for (const ChartBar& bar : std::as_const(m_chart.bars))
        bars.append(barRow(bar, m_chart.maxMs));
    m_bars->setRows(std::move(bars));

    QList<QVariantMap> projects;
    for (const TagTotal& tag : report.byTag)
        projects.append({{QStringLiteral("name"), bidiIsolated(tag.tagName)},
                         {QStringLiteral("color"), ToneColor::forIndex(tag.colorIndex).dot},
                         {QStringLiteral("durationText"), formatReportDuration(tag.totalMs)},
                         {QStringLiteral("shareText"), shareText(tag.totalMs, report.totalMs)}});
    m_projects->setRows(std::move(projects));
    // Comes last because it ends with reportChanged, upon which QML reads the chart's values
    // again: m_chart and the other rows must be in place by then.
    rebuildTasks();
    // Set once and never taken back; by now the rows are filled, so figures made on this signal
    // find them.
    if (!m_figuresReady) {
        m_figuresReady = true;
        Q_EMIT figuresReadyChanged();
    }
}

QStringList ReportsPageModel::barLabels() const
{
    QStringList labels;
    labels.reserve(m_chart.bars.size());
    for (const ChartBar& bar : m_chart.bars)
        labels.append(bar.label);
    return labels;
}

// Also runs alone when the show-all choice changes, so it signals reportChanged itself for the
// hidden count and the show-more text.
void ReportsPageModel::rebuildTasks()
{
    m_taskView = taskListView(m_period->report().byTask, m_period->showAllTasks());
    QList<QVariantMap> tasks;
    tasks.reserve(m_taskView.visible.size());
    for (const TaskTotal& task : std::as_const(m_taskView.visible))
        tasks.append({{QStringLiteral("title"), task.title},
                      {QStringLiteral("color"), ToneColor::forIndex(task.colorIndex).dot},
                      {QStringLiteral("durationText"), formatReportDuration(task.totalMs)}});
    m_tasks->setRows(std::move(tasks));
    Q_EMIT reportChanged();
}

// Restarts the faint delay on each change of pending. With the delay of 200 ms, a report that ends
// the wait after 120 ms cancels the timer and nothing goes faint; one that takes 350 ms leaves the
// figures faint from 200 to 350.
void ReportsPageModel::followPending()
{
    Clock& clock = *m_services->deps().clock;
    if (m_faintTimer)
        clock.cancel(m_faintTimer);
    m_faintTimer = 0;
    if (m_period->pending())
        m_faintTimer = clock.schedule(faintDelay, this, [this] {
            // The timer has fired: 0 means none is waiting, so the next change does not cancel a
            // spent one.
            m_faintTimer = 0;
            setFiguresFaint(true);
        });
    else
        setFiguresFaint(false);
    // The pending property has no signal of its own and is announced through this one.
    Q_EMIT reportChanged();
}

void ReportsPageModel::setFiguresFaint(bool faint)
{
    if (faint == m_figuresFaint)
        return;
    m_figuresFaint = faint;
    Q_EMIT figuresFaintChanged();
}

// With today the 14th in the clock's time zone, a range ending on the 13th can still move on; one
// ending on the 14th or later cannot.
bool ReportsPageModel::nextDisabled() const
{
    return m_period
           && m_period->rangeTo() >= dayKeyOf(m_services->deps().clock->now(), m_services->deps().clock->timeZone());
}

QDateTime ReportsPageModel::customFromLower() const
{
    return m_period ? m_period->customFromBounds().first : QDateTime();
}

QDateTime ReportsPageModel::customFromUpper() const
{
    return m_period ? m_period->customFromBounds().second : QDateTime();
}

QDateTime ReportsPageModel::customToLower() const
{
    return m_period ? m_period->customToBounds().first : QDateTime();
}

QDateTime ReportsPageModel::customToUpper() const
{
    return m_period ? m_period->customToBounds().second : QDateTime();
}

bool ReportsPageModel::pending() const
{
    return m_period && m_period->pending();
}

QString ReportsPageModel::totalCaption() const
{
    // The leading :: picks the free function, which the method of the same name would otherwise
    // hide.
    return m_period ? ::totalCaption(m_period->range()) : QString();
}

QString ReportsPageModel::totalText() const
{
    return formatDuration(m_period ? m_period->report().totalMs : 0);
}

// The same total as totalText, but written by the formatter the task rows use.
QString ReportsPageModel::tasksTotalText() const
{
    return formatReportDuration(m_period ? m_period->report().totalMs : 0);
}

QString ReportsPageModel::chartTitle() const
{
    return m_period ? breakdownTitle(m_period->range(), m_period->report().spanDays) : QString();
}

// The narrative is loaded by dates alone, so with a project selected the caption says that it
// still covers all of them.
QString ReportsPageModel::narrativeCaption() const
{
    return m_period && m_period->selectedProjectId() ? QStringLiteral("AI · SUMMARY · ALL PROJECTS")
                                                     : QStringLiteral("AI · SUMMARY");
}

QString ReportsPageModel::narrativeText() const
{
    return m_narrative ? m_narrative->narrative() : QString();
}

bool ReportsPageModel::narrativeVisible() const
{
    return m_narrative && m_narrative->shown();
}

void ReportsPageModel::loadNarrative()
{
    if (!m_period || !m_narrative)
        return;
    const Clock& clock = *m_services->deps().clock;
    const QDate today = clock.now().toTimeZone(clock.timeZone()).date();
    // A day key that cannot be parsed falls back to today.
    m_narrative->load(parseDayKey(m_period->rangeFrom()).value_or(today),
                      parseDayKey(m_period->rangeTo()).value_or(today));
}
