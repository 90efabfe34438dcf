#pragma once

#include "backend/AIService.h"
#include "ui/reports/AIViewServices.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The home page's "AI · TODAY" card: while the store shows today it asks for the
// day's summary, at most once per day for as long as the card exists (a failed
// fetch frees the day for another try), and shows it with a digest of the day's
// figures. Other days show nothing, and so does a summary that cannot be had.
// An answer for a day no longer shown is dropped.
class SummaryCardModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AIViewServices* services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(State state READ state NOTIFY changed)
    Q_PROPERTY(QString narrative READ narrative NOTIFY changed)
    Q_PROPERTY(QString statsLine READ statsLine NOTIFY changed)
public:
    enum class State { Empty, Loading, Shown };
    Q_ENUM(State)

    explicit SummaryCardModel(QObject* parent = nullptr);

    AIViewServices* services() const { return m_services; }
    void setServices(AIViewServices* services);

    State state() const;
    QString narrative() const { return m_summary ? m_summary->narrative : QString(); }
    QString statsLine() const { return m_summary ? statsLine(m_summary->stats) : QString(); }

    // "1h 20m 00s  ·  3 tasks  ·  1 focus block  ·  top: Pendro"; the parts with
    // nothing to say are left out.
    static QString statsLine(const AIService::DailySummary::Stats& stats);

    // Starts a fetch for the viewed day when it is today and not fetched yet.
    void loadSummary();

Q_SIGNALS:
    void servicesChanged();
    void changed();

private:
    QCoro::Task<> fetch(QString day);

    QPointer<AIViewServices> m_services;
    std::optional<AIService::DailySummary> m_summary;
    bool m_loading = false;
    std::optional<QString> m_lastFetchedDate;
};
