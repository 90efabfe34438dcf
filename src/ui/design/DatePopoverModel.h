#pragma once

#include "ui/design/LocalCalendar.h"
#include "ui/design/MonthGrid.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// What the date popover shows and does: one month as a Monday-first grid, the
// month steps the range allows, the keyboard's day, and the picks, each clamped
// into the range. Every date is counted in the calendar's time zone.
class DatePopoverModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(LocalCalendar* calendar READ calendar WRITE setCalendar NOTIFY changed)
    Q_PROPERTY(QDateTime date READ date WRITE setDate NOTIFY changed)
    Q_PROPERTY(QDateTime lower READ lower WRITE setLower NOTIFY changed)
    Q_PROPERTY(QDateTime upper READ upper WRITE setUpper NOTIFY changed)
    // Each cell: id, blank, day, date, selected, today, inRange, focused.
    Q_PROPERTY(QVariantList cells READ cellsForView NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool canStepBack READ canStepBack NOTIFY changed)
    Q_PROPERTY(bool canStepForward READ canStepForward NOTIFY changed)
    Q_PROPERTY(bool showsToday READ showsToday NOTIFY changed)
public:
    explicit DatePopoverModel(QObject* parent = nullptr);

    LocalCalendar* calendar() const { return m_calendar; }
    void setCalendar(LocalCalendar* calendar);
    QDateTime date() const { return m_date; }
    void setDate(const QDateTime& date);
    QDateTime lower() const { return m_range.lower; }
    void setLower(const QDateTime& lower);
    QDateTime upper() const { return m_range.upper; }
    void setUpper(const QDateTime& upper);

    QDate displayMonth() const { return m_displayMonth; }
    QDate focusedDay() const { return m_focus; }
    QList<MonthGrid::Cell> cells() const;
    QVariantList cellsForView() const;
    QString title() const;
    bool canStepBack() const;
    bool canStepForward() const;
    bool showsToday() const;

    // Shows the month of the chosen date clamped into the range, with the keyboard on that day.
    Q_INVOKABLE void open();
    // The previous (-1) or next (+1) month, whatever the range says.
    Q_INVOKABLE void step(int months);
    // Announces the date clamped into the range.
    Q_INVOKABLE void select(const QDateTime& date);
    // A day of the shown month, when it lies in the range.
    Q_INVOKABLE void pickDay(int day);
    Q_INVOKABLE void pickToday();
    // Moves the keyboard's day by a number of days, onto days of the range only;
    // the grid follows it into another month.
    Q_INVOKABLE void moveFocus(int days);
    Q_INVOKABLE void pickFocused();

Q_SIGNALS:
    void changed();
    void picked(const QDateTime& date);

private:
    QTimeZone zone() const;
    QDateTime now() const;

    QPointer<LocalCalendar> m_calendar;
    QDateTime m_date;
    MonthGrid::Range m_range;
    QDate m_displayMonth;
    QDate m_focus;
};
