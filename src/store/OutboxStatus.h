#pragma once

#include <QObject>
#include <QString>

#include <optional>

class Clock;

// What the outbox's drain tells the user: why sending waits, and the last change
// the server refused (shown for 20 s after each time it is set).
class OutboxStatus : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString parkedReason READ parkedReasonText NOTIFY parkedReasonChanged)
    Q_PROPERTY(QString lastRejection READ lastRejectionText NOTIFY lastRejectionChanged)

public:
    explicit OutboxStatus(Clock& clock, QObject* parent = nullptr) : QObject(parent), m_clock(clock) {}
    ~OutboxStatus() override;

    const std::optional<QString>& parkedReason() const { return m_parkedReason; }
    const std::optional<QString>& lastRejection() const { return m_lastRejection; }
    QString parkedReasonText() const { return m_parkedReason.value_or(QString()); }
    QString lastRejectionText() const { return m_lastRejection.value_or(QString()); }
    void setParkedReason(const std::optional<QString>& reason);
    void setLastRejection(const std::optional<QString>& text);

Q_SIGNALS:
    void parkedReasonChanged();
    void lastRejectionChanged();

private:
    Clock& m_clock;
    std::optional<QString> m_parkedReason;
    std::optional<QString> m_lastRejection;
    quint64 m_rejectionClearTimer = 0;
};
