#pragma once

#include "store/Records.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimeZone>
#include <QtQml/qqmlregistration.h>

#include "platform/Clock.h"

class AppStore;

namespace DayBoundaryRules {

enum class Edge { Started, Ended };

// The timestamp a label marks: the earliest start, or the latest end (now while an
// entry runs or none has ended). Chosen by instant, by text only when one side does
// not parse; `now` when there are no entries.
QString boundaryTimestamp(const QString& now, Edge edge, const QList<TimeEntry>& entries, const QTimeZone& zone);

// The shown time, "9:05:12 AM"; the current time when the chosen text does not parse.
QString boundaryTime(const QDateTime& now, Edge edge, const QList<TimeEntry>& entries, const QTimeZone& zone);

bool hasOpenEntry(const QList<TimeEntry>& entries);

} // namespace DayBoundaryRules

// The two labels framing the day list: when the viewed day's work started and
// ended. While an entry of the day is open and the labels are on screen, the
// "ended" time follows the clock, redrawn every second on the injected clock (that
// beat tells of the ended time alone: the rest stands until the day changes); off
// screen nothing ticks, and coming back redraws at once.
class DayBoundary : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by DayView")
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString startedTime READ startedTime NOTIFY changed)
    Q_PROPERTY(QString endedTime READ endedTime NOTIFY endedTimeChanged)
    Q_PROPERTY(bool live READ live NOTIFY changed)
    Q_PROPERTY(bool onScreen READ onScreen WRITE setOnScreen NOTIFY onScreenChanged)
public:
    DayBoundary(AppStore* store, Clock* clock, QObject* parent = nullptr);
    ~DayBoundary() override;

    bool shown() const;
    QString startedTime() const;
    QString endedTime() const;
    bool live() const;
    bool onScreen() const { return m_onScreen; }
    void setOnScreen(bool onScreen);
    bool ticking() const { return m_tick != 0; }

    void refresh();

Q_SIGNALS:
    void changed();
    void endedTimeChanged();
    void onScreenChanged();

private:
    void armTick();

    QPointer<AppStore> m_store;
    Clock* m_clock;
    Clock::TimerId m_tick = 0;
    bool m_onScreen = true;
};
