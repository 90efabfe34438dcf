#pragma once

// Work handed to the shared thread pool, its result taken back on the thread that
// asked for it: the event loop turns meanwhile.

#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>

#include <coroutine>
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

// `co_await whenFinished(future)` goes on, from the event loop, once the future
// has its result (then taken, not copied: `takeResult`). The watcher goes later:
// what resumes may run on to end the frame that waited, while it still signals.
// Hand coroutines named values, not temporaries that own memory: this compiler
// destroys a temporary of a `co_await` expression twice once it has waited.
template <typename Result> class FinishedAwaiter
{
public:
    explicit FinishedAwaiter(QFuture<Result> future) : m_future(std::move(future)) {}
    bool await_ready() const { return m_future.isFinished(); }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        auto* watcher = new QFutureWatcher<Result>;
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, waiting] {
            watcher->deleteLater();
            waiting.resume();
        });
        watcher->setFuture(m_future);
    }
    void await_resume() const {}

private:
    QFuture<Result> m_future;
};

template <typename Result> FinishedAwaiter<Result> whenFinished(const QFuture<Result>& future)
{
    return FinishedAwaiter<Result>(future);
}
