#pragma once

#include "reports/ReportExport.h"

#include <QObject>

#include <optional>

class AppStore;
class Clock;
class ReportPeriod;

// The export of the report a period shows: whether it can be exported now, the
// export itself and the last one's failure (kept until an export is saved).
class PeriodExport : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)
    Q_PROPERTY(bool capped READ capped NOTIFY availabilityChanged)
    Q_PROPERTY(bool disabled READ disabled NOTIFY availabilityChanged)

public:
    // `exporter` may be null where nothing is exported.
    PeriodExport(const ReportPeriod& period, AppStore& store, Clock& clock, ReportExporter* exporter,
                 QObject* parent = nullptr);

    const std::optional<QString>& error() const { return m_error; }
    QString errorText() const { return m_error.value_or(QString()); }
    // A custom period longer than a year is not exported.
    bool capped() const;
    // Nothing to export, a period too long, or the report shown not yet the period's.
    bool disabled() const;

    // Starts an export; its outcome comes once the user chose where to save it.
    void start(ExportFormat format);
    Q_INVOKABLE void start(int format) { start(ExportFormat(format)); }

Q_SIGNALS:
    void errorChanged();
    void availabilityChanged();

private:
    QCoro::Task<> run(ExportFormat format, ExportRequest request);

    const ReportPeriod& m_period;
    AppStore& m_store;
    Clock& m_clock;
    ReportExporter* m_exporter;
    std::optional<QString> m_error;
};
