/*
 * Compares the clock with one deadline on demand; no timer runs, so a remembered signal waits for
 * endSuppression.
 */
#include "store/SuppressionWindow.h"

#include "platform/Clock.h"

SuppressionWindow::SuppressionWindow(Clock& clock, QObject* parent) : QObject(parent), m_clock(clock) {}

void SuppressionWindow::suppressFor(std::chrono::milliseconds duration)
{
    m_until = m_clock.now().addMSecs(duration.count());
}

bool SuppressionWindow::isSuppressed() const
{
    return m_until.isValid() && m_clock.now() < m_until;
}

bool SuppressionWindow::admit()
{
    if (!isSuppressed())
        return true;
    m_missed = true;
    return false;
}

void SuppressionWindow::endSuppression()
{
    // Cleared before the signal, so a directly connected slot calling admit gets true.
    m_until = QDateTime();
    if (m_missed) {
        m_missed = false;
        Q_EMIT missedChangeReleased();
    }
}
