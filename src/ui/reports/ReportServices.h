#pragma once

#include <QCoro/QCoroTask>
#include <QDate>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class AppStore;
class Clock;
class LocalCalendar;
class QThreadPool;
class ReportExporter;

// The narrative of a period: its text, or none when it could not be had.
using NarrativeSource = std::function<QCoro::Task<std::optional<QString>>(QDate from, QDate to)>;

// What every reports page is made with: made once by the app and handed to the
// page, which makes its own state from it each time it is shown.
class ReportServices : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made once by the app")
    Q_PROPERTY(LocalCalendar* calendar READ calendar CONSTANT)
public:
    struct Dependencies
    {
        AppStore* store = nullptr;
        Clock* clock = nullptr;
        LocalCalendar* calendar = nullptr;
        ReportExporter* exporter = nullptr;
        QThreadPool* workers = nullptr; // none: reports are computed on the spot
        NarrativeSource narrative;
    };

    explicit ReportServices(Dependencies deps, QObject* parent = nullptr) : QObject(parent), m_deps(std::move(deps)) {}

    const Dependencies& deps() const { return m_deps; }
    LocalCalendar* calendar() const { return m_deps.calendar; }

private:
    Dependencies m_deps;
};
