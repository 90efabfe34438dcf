/*
 * Runs the registered callbacks when a request is cancelled, and ties each registration to the
 * lifetime of its Subscription.
 */
#include "net/Cancellation.h"

void Cancellation::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    // a callback may resume a coroutine that drops its own subscription
    auto callbacks = std::move(m_callbacks);
    m_callbacks.clear();
    for (auto& [id, fn] : callbacks)
        fn();
}

Cancellation::Subscription Cancellation::subscribe(std::function<void()> fn)
{
    const quint64 id = m_next++;
    // Registered after cancel(), a callback would not run: check isCancelled() first.
    m_callbacks.emplace(id, std::move(fn));
    return Subscription(this, id);
}

Cancellation::Subscription& Cancellation::Subscription::operator=(Subscription&& other) noexcept
{
    if (this != &other) {
        reset();
        m_owner = std::exchange(other.m_owner, nullptr);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void Cancellation::Subscription::reset()
{
    // A plain pointer: the Cancellation must outlive its subscriptions.
    if (m_owner)
        m_owner->m_callbacks.erase(m_id);
    m_owner = nullptr;
    m_id = 0;
}
