/*
 * Each request restarts a single-shot timer, input to the watched window restarts it while it
 * runs, and its timeout hands one malloc_trim to the worker pool.
 */
#include "app/HeapTrim.h"

#include <QEvent>
#include <QThreadPool>
#include <QWindow>

#include <malloc.h>

HeapTrim::HeapTrim(QThreadPool& workers, std::chrono::milliseconds quiet, QObject* parent)
    : QObject(parent), m_workers(workers)
{
    m_later.setSingleShot(true);
    m_later.setTimerType(Qt::PreciseTimer); // the pause counts from the last input, not a rounded time
    m_later.setInterval(quiet);
    connect(&m_later, &QTimer::timeout, this, &HeapTrim::trim);
}

void HeapTrim::request()
{
    m_later.start();
}

void HeapTrim::watch(QWindow* window)
{
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (window)
        window->installEventFilter(this);
}

bool HeapTrim::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
        // Input only prolongs a wait already begun; it starts none of its own.
        if (m_later.isActive())
            m_later.start();
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

void HeapTrim::trim()
{
    if (m_queued->exchange(true))
        return;
    // The job shares ownership of the flag, so it can outlive this object. Clearing it before the
    // trim lets a later timeout queue another pass meanwhile.
    m_workers.start([queued = m_queued] {
        *queued = false;
        malloc_trim(0);
    });
}
