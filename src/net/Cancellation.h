#pragma once

#include <QtGlobal>

#include <functional>
#include <map>
#include <memory>

// Stops a running backend request from outside: the reply in flight is aborted
// and a back-off wait ends at once. One per request; used on the main thread.
class Cancellation
{
public:
    static std::shared_ptr<Cancellation> create() { return std::make_shared<Cancellation>(); }

    void cancel();
    bool isCancelled() const { return m_cancelled; }

    // Keeps `fn` registered while it lives; `fn` runs once, on cancel().
    class Subscription
    {
    public:
        Subscription() = default;
        Subscription(Cancellation* owner, quint64 id) : m_owner(owner), m_id(id) {}
        Subscription(Subscription&& other) noexcept { *this = std::move(other); }
        Subscription& operator=(Subscription&& other) noexcept;
        ~Subscription() { reset(); }
        void reset();

    private:
        Cancellation* m_owner = nullptr;
        quint64 m_id = 0;
    };
    [[nodiscard]] Subscription subscribe(std::function<void()> fn);

private:
    bool m_cancelled = false;
    quint64 m_next = 1;
    std::map<quint64, std::function<void()>> m_callbacks;
};

using CancelToken = std::shared_ptr<Cancellation>;
