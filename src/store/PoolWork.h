#pragma once

// Work handed to the shared thread pool, its result taken back on the thread that
// asked for it: the event loop turns meanwhile.

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <type_traits>

// On `pool`, or without one Qt's global pool (which, in the app, its painter keeps for itself).
template <typename Work> QFuture<std::invoke_result_t<Work&>> runOnPool(QThreadPool* pool, Work work)
{
    using Result = std::invoke_result_t<Work&>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    (pool ? pool : QThreadPool::globalInstance())->start([promise, work = std::move(work)]() mutable {
        promise->addResult(work());
        promise->finish();
    });
    return future;
}

// Awaited with QCoro (`co_await future`, QCoro/QCoroFuture). Hand coroutines named
// values, not temporaries that own memory: this compiler destroys a temporary of a
// `co_await` expression twice once it has waited.
