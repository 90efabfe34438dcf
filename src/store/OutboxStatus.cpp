/*
 * Keeps two optional texts and signals only when one changes. A rejection text also starts a
 * timer, which clears it through the same setter.
 */
#include "store/OutboxStatus.h"

#include "platform/Clock.h"

using namespace std::chrono_literals;

OutboxStatus::~OutboxStatus()
{
    if (m_rejectionClearTimer)
        m_clock.cancel(m_rejectionClearTimer);
}

void OutboxStatus::setParkedReason(const std::optional<QString>& reason)
{
    if (m_parkedReason == reason)
        return;
    m_parkedReason = reason;
    Q_EMIT parkedReasonChanged();
}

void OutboxStatus::setLastRejection(const std::optional<QString>& text)
{
    // Every assignment restarts the 20 s during which the message stays visible.
    if (m_rejectionClearTimer) {
        m_clock.cancel(m_rejectionClearTimer);
        m_rejectionClearTimer = 0;
    }
    if (text) {
        m_rejectionClearTimer = m_clock.schedule(20s, this, [this] {
            // The timer has fired, so its handle is zeroed before the nested call could cancel it.
            m_rejectionClearTimer = 0;
            setLastRejection(std::nullopt);
        });
    }
    // Repeating the same text extends its time without a signal.
    if (m_lastRejection == text)
        return;
    m_lastRejection = text;
    Q_EMIT lastRejectionChanged();
}
