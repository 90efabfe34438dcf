#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>

class QThreadPool;
class QWindow;

// Gives the heap's free pages back to the system once the user has paused. A page
// of many rows leaves most of its heap free but kept by glibc; giving it back takes
// tens of ms and holds the heap's lock throughout, so every allocation of the main
// thread waits for it. Done while a page is made or the user acts, it stalls what
// they see: so it waits until the pages have stayed put and no input has come for
// a moment, and runs on a worker.
class HeapTrim : public QObject
{
    Q_OBJECT
public:
    HeapTrim(QThreadPool& workers, std::chrono::milliseconds quiet, QObject* parent = nullptr);

    // Trims once `quiet` has passed with no new request and no input to the window.
    void request();
    void watch(QWindow* window);
    bool pending() const { return m_later.isActive(); }
    std::chrono::milliseconds remaining() const { return m_later.remainingTimeAsDuration(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void trim();

    QThreadPool& m_workers;
    QTimer m_later;
    QPointer<QWindow> m_window;
    // One pass waits at most.
    std::shared_ptr<std::atomic<bool>> m_queued = std::make_shared<std::atomic<bool>>(false);
};
