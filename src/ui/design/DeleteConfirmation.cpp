/*
 * Holds one pending question, whose stored callback doubles as the asking state.
 */
#include "ui/design/DeleteConfirmation.h"

#include <utility>

void DeleteConfirmation::ask(const QString& title, const QString& message, std::function<void()> onConfirm)
{
    m_title = title;
    m_message = message;
    m_onConfirm = std::move(onConfirm);
    Q_EMIT changed();
}

void DeleteConfirmation::confirm()
{
    // Emptied before the callback runs, so a second confirm finds nothing and the callback may ask
    // a new question without losing it.
    const std::function<void()> onConfirm = std::exchange(m_onConfirm, nullptr);
    if (!onConfirm)
        return;
    Q_EMIT changed();
    onConfirm();
}

void DeleteConfirmation::cancel()
{
    if (!std::exchange(m_onConfirm, nullptr))
        return;
    Q_EMIT changed();
}
