#pragma once

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <type_traits>

// Runs the Qt event loop until `done` holds. `limit` only guards against a hang
// (a test never waits on the clock for behaviour); false when it ran out.
bool processEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));

// The result of a started task, once the event loop has finished it. Aborts the
// test program when it does not finish within the limit.
template <typename T> T finish(QCoro::Task<T>& task, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    if (!processEventsUntil([&] { return task.isReady(); }, limit))
        qFatal("a task did not finish");
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor(task);
    } else {
        // a finished task hands its result over without another event loop
        std::optional<T> out;
        auto take = [&]() -> QCoro::Task<> { out.emplace(co_await task); }();
        Q_UNUSED(take);
        return std::move(*out);
    }
}

template <typename T> T finish(QCoro::Task<T>&& task, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    return finish(task, limit);
}
