#pragma once

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QTimeZone>
#include <QtQml/qqmlregistration.h>

class Clock;

// The user's calendar for the views: the current moment and time zone of the
// injected clock, and its date texts. One per process, made by the app.
class LocalCalendar : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made once by the app")
public:
    explicit LocalCalendar(Clock* clock, const QLocale& locale = QLocale::system(), QObject* parent = nullptr);

    Q_INVOKABLE QDateTime now() const;
    QTimeZone zone() const;

    // A date without its time, as in "Mar 3, 2025", whatever the locale: the
    // pages write days in English ("Mar 3 to Mar 9").
    Q_INVOKABLE QString mediumDate(const QDateTime& date) const;
    // The full month name and the year of the user's locale, as in "March 2025".
    QString monthTitle(QDate month) const;

private:
    Clock* m_clock;
    QLocale m_locale;
};
