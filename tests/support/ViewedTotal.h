#pragma once

#include "store/AppStore.h"
#include "store/DateUtils.h"
#include "store/TimeTick.h"
#include "store/ViewedDays.h"

// A task's time within the store's viewed day or range: every viewed entry by the
// store's one duration rule (`elapsedMs`), running ones up to the shared clock.
inline qint64 viewedTotalMs(const AppStore& store, const QString& taskId, const TimeTick& tick, const QTimeZone& zone)
{
    qint64 total = 0;
    for (const TimeEntry& e : store.days().dateEntries())
        if (e.taskId == taskId)
            total += elapsedMs(e, tick.now(), zone);
    return total;
}
