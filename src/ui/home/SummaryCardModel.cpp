/*
 * Fetches the summary of today and exposes it as a state, a narrative and a line of figures. A
 * change of the viewed day or of the services leads to `loadSummary`, which decides whether to
 * ask, and `fetch` then waits for the answer and stores it. The last requested day is remembered
 * to hold back repeats.
 */
#include "SummaryCardModel.h"

#include "store/AppStore.h"
#include "store/DateUtils.h"
#include "store/ViewedDays.h"

SummaryCardModel::SummaryCardModel(QObject* parent) : QObject(parent) {}

void SummaryCardModel::setServices(AIViewServices* services)
{
    if (m_services == services)
        return;
    if (m_services)
        disconnect(&m_services->store().days(), nullptr, this, nullptr);
    m_services = services;
    if (m_services) {
        // the card's content comes on screen with today, and asks again for each new day
        connect(&m_services->store().days(), &ViewedDays::currentDateChanged, this, [this] {
            loadSummary();
            Q_EMIT changed();
        });
        loadSummary();
    }
    Q_EMIT servicesChanged();
    Q_EMIT changed();
}

SummaryCardModel::State SummaryCardModel::state() const
{
    // The day is tested first, so a held summary is hidden on other days and shows again, without
    // a new request, on return to today.
    if (!m_services || !m_services->store().days().isViewingToday())
        return State::Empty;
    if (m_summary)
        return State::Shown;
    return m_loading ? State::Loading : State::Empty;
}

QString SummaryCardModel::statsLine(const AIService::DailySummary::Stats& stats)
{
    QStringList parts;
    if (stats.totalMs >= 1)
        parts << formatDuration(stats.totalMs);
    if (stats.taskCount >= 1)
        parts << QString::number(stats.taskCount) + QLatin1String(stats.taskCount == 1 ? " task" : " tasks");
    if (stats.focusBlocks >= 1)
        parts << QString::number(stats.focusBlocks)
                     + QLatin1String(stats.focusBlocks == 1 ? " focus block" : " focus blocks");
    if (stats.topProject && !stats.topProject->isEmpty())
        parts << QStringLiteral("top: ") + *stats.topProject;
    return parts.join(QStringLiteral("  \u00B7  "));
}

void SummaryCardModel::loadSummary()
{
    if (!m_services)
        return;
    const AppStore& store = m_services->store();
    const QString day = store.days().currentDate();
    if (m_lastFetchedDate == day || !store.days().isViewingToday())
        return;
    // Marked before the request goes out, so a second call during the wait does not ask again.
    m_lastFetchedDate = day;
    m_loading = true;
    m_summary.reset(); // an earlier day's summary goes at once
    Q_EMIT changed();
    fetch(day);
}

QCoro::Task<> SummaryCardModel::fetch(QString day)
{
    // The card can be destroyed during the wait; this pointer lives in the coroutine and turns
    // null then.
    QPointer<SummaryCardModel> self(this);
    const AIService& ai = m_services->ai();
    AIService::Result<AIService::DailySummary> result = co_await ai.dailySummary(day);
    if (!self || !m_services)
        co_return; // the card went away meanwhile
    m_loading = false;
    // If the view left for yesterday, the answer is dropped and the day freed. If a newer day was
    // requested meanwhile, its mark stays.
    if (result && m_services->store().days().currentDate() == day) {
        m_summary = std::move(result.value());
    } else if (m_lastFetchedDate == day) {
        // failed, or dropped because another day is shown now: coming back to
        // this day (or the card appearing anew) asks again
        m_lastFetchedDate.reset();
    }
    Q_EMIT changed();
}
