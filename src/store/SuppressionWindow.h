#pragma once

#include <QDateTime>
#include <QObject>

#include <chrono>

class Clock;

// The change stream's quiet window: while the app's own changes are being sent,
// the server's echoes of them must not start pulls. Change signals that arrive
// before `suppressUntil` are only remembered, and one of them is released when
// the window ends. The store, the dictionary and the outbox move the deadline;
// the change stream asks `admit` for each signal and listens to `missedChangeReleased`.
class SuppressionWindow : public QObject
{
    Q_OBJECT
public:
    explicit SuppressionWindow(Clock& clock, QObject* parent = nullptr);

    QDateTime suppressUntil() const { return m_until; }
    void setSuppressUntil(const QDateTime& until) { m_until = until; }
    // suppressUntil = now + `duration`
    void suppressFor(std::chrono::milliseconds duration);
    bool isSuppressed() const;

    // A change signal arrived: true when it is to be delivered now; otherwise it is remembered.
    bool admit();
    bool missedWhileSuppressed() const { return m_missed; }

    // Ends the window; a remembered signal is released once.
    void endSuppression();

Q_SIGNALS:
    void missedChangeReleased();

private:
    Clock& m_clock;
    QDateTime m_until; // invalid: the distant past
    bool m_missed = false;
};
