#pragma once

#include "platform/Clock.h"

#include <QDate>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class AppStore;
class LocalCalendar;

// The month calendar of the day strip: a Monday-first grid of the month on show,
// single days with a click, ranges with a Shift-click and then a click, three quick
// picks. Every choice goes to the store; the calendar keeps only the month on show
// and a pending range start. While it is open, "today" follows the clock past midnight.
class DayCalendar : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by DayView")
    Q_PROPERTY(QString monthTitle READ monthTitle NOTIFY changed)
    Q_PROPERTY(QVariantList cells READ cells NOTIFY changed)
    Q_PROPERTY(QStringList weekdays READ weekdays CONSTANT)
    Q_PROPERTY(bool canStepBack READ canStepBack NOTIFY changed)
    Q_PROPERTY(bool showingCurrentMonth READ isShowingCurrentMonth NOTIFY changed)
    Q_PROPERTY(bool picking READ picking NOTIFY changed)
    // The chips under the grid, each {id, label}: "cancel" while a range is being
    // picked, else "today", "yesterday" and "thisWeek".
    Q_PROPERTY(QVariantList quickPicks READ quickPicks NOTIFY changed)
public:
    struct Cell
    {
        int id = 0;
        std::optional<int> day;
        QString key;
        bool hasEntries = false;
        bool today = false;
        bool future = false;
        bool selected = false; // the single viewed day
        bool inRange = false;
        bool endpoint = false;
        // A highlighted day gets no dot; today a larger accent one; a day with entries a small one.
        bool highlighted() const { return selected || endpoint; }
    };

    DayCalendar(AppStore* store, Clock* clock, LocalCalendar* calendar, QObject* parent = nullptr);
    ~DayCalendar() override;

    QString monthTitle() const;
    QDate displayMonth() const { return m_displayMonth; }
    QList<Cell> monthCells() const;
    QVariantList cells() const;
    QStringList weekdays() const;
    bool canStepBack() const;
    bool isShowingCurrentMonth() const;
    bool picking() const { return m_rangeStart.has_value(); }
    std::optional<QString> rangeStart() const { return m_rangeStart; }
    QSet<QString> daysWithEntries() const;

    // Shown: the month of the viewed day, that month pulled, and "today" kept current.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    Q_INVOKABLE void stepMonth(int months);
    Q_INVOKABLE void tapDay(const QString& key, bool shift);
    Q_INVOKABLE void cancelRange();
    Q_INVOKABLE void pickToday();
    Q_INVOKABLE void pickYesterday();
    Q_INVOKABLE void pickThisWeek();
    QVariantList quickPicks() const;
    // One of `quickPicks`' ids; any other is ignored.
    Q_INVOKABLE void pickQuick(const QString& id);

    // The keyboard in the grid (indexes into `cells`): the cell that takes the focus
    // when the calendar opens (the viewed day, else the first day that can be
    // picked), and the nearest pickable cell from `index` by `step` (±1 a day, ±7 a
    // week), skipping blanks and days after today; -1 when there is none.
    Q_INVOKABLE int startCell() const;
    Q_INVOKABLE int stepCell(int index, int step) const;

Q_SIGNALS:
    void changed();
    // A choice was made: the popover closes.
    void closeRequested();

private:
    QString todayKey() const;
    void setDisplayMonth(QDate month);
    void pullDisplayedMonth();
    void finish();
    void armMidnight();
    std::optional<QDate> earliestMonth() const;

    QPointer<AppStore> m_store;
    Clock* m_clock;
    LocalCalendar* m_calendar;
    QDate m_displayMonth;
    std::optional<QString> m_rangeStart;
    Clock::TimerId m_midnight = 0;
    mutable std::optional<QSet<QString>> m_entryDays; // of the month shown
    mutable QDate m_entryDaysMonth;
};
