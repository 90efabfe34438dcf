// Which day or range the store shows.
#include "store/AppStore.h"

#include "store/DateUtils.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcNavigation, "pendro.store.navigation", QtInfoMsg)

namespace {

bool isDayKey(const QString& key)
{
    return parseDayKey(key).has_value();
}

} // namespace

void AppStore::stepDay(int days)
{
    start();
    // From a range, the step is taken from its first day.
    goToDay(shiftDayKey(m_currentDate, days));
}

void AppStore::goToDay(const QString& day)
{
    start();
    if (!isDayKey(day)) {
        qCWarning(lcNavigation) << "not a day:" << day;
        return;
    }
    if (day > todayKey())
        return;
    setEndDate(std::nullopt);
    setCurrentDate(day);
    recomputeDerived();
    startNavPull(day, day);
}

void AppStore::setRange(const QString& from, const QString& to)
{
    start();
    if (!isDayKey(from) || !isDayKey(to)) {
        qCWarning(lcNavigation) << "not a range of days:" << from << to;
        return;
    }
    // Both ends are cut off at today, so even two future days give no range beyond it.
    const QString today = todayKey();
    const QString first = qMin(qMin(from, to), today);
    const QString last = qMin(qMax(from, to), today);
    setCurrentDate(first);
    setEndDate(last);
    recomputeDerived();
    startNavPull(first, last);
}
