#pragma once

#include "reports/ReportComputation.h"

#include <QDateTime>
#include <QObject>

class AppStore;
class Clock;
class QThreadPool;
struct ReportOutcome;

// The reports page's state: the period shown, the project filter and the report
// of both. The report is computed when the page appears and again only when the
// period, the filter or the fingerprint of the store's records changed. With
// workers, the reading of the history and the computation run on them: the period
// changes at once, its report follows, and a report of a period left meanwhile is
// dropped.
class ReportPeriod : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString range READ rangeText NOTIFY periodChanged)
    Q_PROPERTY(QString rangeFrom READ rangeFrom NOTIFY periodChanged)
    Q_PROPERTY(QString rangeTo READ rangeTo NOTIFY periodChanged)
    Q_PROPERTY(QString periodLabel READ periodLabel NOTIFY periodChanged)
    Q_PROPERTY(QDateTime customFrom READ customFrom WRITE setCustomFrom NOTIFY customDatesChanged)
    Q_PROPERTY(QDateTime customTo READ customTo WRITE setCustomTo NOTIFY customDatesChanged)
    Q_PROPERTY(bool showAllTasks READ showAllTasks NOTIFY showAllTasksChanged)
    Q_PROPERTY(QString selectedProjectId READ selectedProjectIdText WRITE setSelectedProjectIdText NOTIFY
                   selectedProjectIdChanged)
    Q_PROPERTY(bool pending READ pending NOTIFY pendingChanged)

public:
    ReportPeriod(AppStore& store, Clock& clock, QObject* parent = nullptr);

    // Where reports are computed from now on; none (the default): on the spot.
    void setWorkers(QThreadPool* workers) { m_workers = workers; }

    ReportRange range() const { return m_range; }
    QString rangeText() const { return rangeRawValue(m_range); }
    QString rangeFrom() const { return m_from; }
    QString rangeTo() const { return m_to; }
    QString periodLabel() const;
    QDateTime customFrom() const { return m_customFrom; }
    QDateTime customTo() const { return m_customTo; }
    bool showAllTasks() const { return m_showAllTasks; }
    const std::optional<QString>& selectedProjectId() const { return m_selectedProjectId; }
    QString selectedProjectIdText() const { return m_selectedProjectId.value_or(QString()); }
    const ReportData& report() const { return m_report; }
    quint64 dataFingerprint() const { return m_fingerprint; }
    int computations() const { return m_computations; } // reports computed so far
    // The report shown is not yet the one of the period and filter shown.
    bool pending() const { return m_pending; }
    int fingerprintRefreshes() const { return m_fingerprintRefreshes; } // fingerprints taken on store changes

    // The dates each custom field accepts, both ends included.
    std::pair<QDateTime, QDateTime> customFromBounds() const;
    std::pair<QDateTime, QDateTime> customToBounds() const;

    void appear();
    void disappear();
    void selectRange(ReportRange range);
    Q_INVOKABLE void selectRange(const QString& raw);
    void applyCustomRange();
    void setCustomFrom(const QDateTime& from);
    void setCustomTo(const QDateTime& to);
    Q_INVOKABLE void stepRange(int direction);
    void setSelectedProjectId(const std::optional<QString>& id);
    void setSelectedProjectIdText(const QString& id); // empty: all projects
    Q_INVOKABLE void showAll();

    // A hash of the fields of the store's records that a report reads.
    quint64 computeFingerprint() const;

Q_SIGNALS:
    void periodChanged();
    void customDatesChanged();
    void showAllTasksChanged();
    void selectedProjectIdChanged();
    void reportChanged();
    void pendingChanged();

private:
    struct Inputs
    {
        QString from;
        QString to;
        quint64 fingerprint = 0;
        std::optional<QString> selectedProjectId;
        ReportRange range = ReportRange::Month;
        friend bool operator==(const Inputs&, const Inputs&) = default;
    };

    Inputs inputs() const;
    // Tells `periodChanged` when the kind or a bound changed.
    void setPeriod(ReportRange range, const std::pair<QString, QString>& bounds);
    std::pair<QString, QString> customBounds() const; // the day keys of the custom dates
    void requestRangePull();
    // Computes the report of the current inputs, or only the fingerprint when it
    // turns out to be `unlessFingerprint`.
    void recompute(std::optional<quint64> unlessFingerprint = std::nullopt);
    void finish(quint64 job, Inputs asked, ReportOutcome outcome);
    void setPending(bool pending);
    void inputsMaybeChanged();
    void scheduleFingerprint();
    QString today() const;

    AppStore& m_store;
    Clock& m_clock;
    QThreadPool* m_workers = nullptr;

    ReportRange m_range = ReportRange::Month;
    QString m_from;
    QString m_to;
    QDateTime m_customFrom;
    QDateTime m_customTo;
    bool m_showAllTasks = false;
    std::optional<QString> m_selectedProjectId;
    ReportData m_report;
    quint64 m_fingerprint = 0;

    bool m_shown = false;
    Inputs m_lastInputs;      // of the report shown
    Inputs m_requestedInputs; // of the last computation started
    quint64 m_lastJob = 0;
    bool m_pending = false;
    bool m_fingerprintPending = false; // a refresh waits for the end of the store's operation
    int m_computations = 0;
    int m_fingerprintRefreshes = 0;
};
