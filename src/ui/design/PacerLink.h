#pragma once

#include "ui/design/Pacer.h"

#include <QList>
#include <QPointer>

class QQuickItem;

// Ties a pacer to an item whose node reads it while drawing: each tick asks the
// window for a frame and leaves the item clean; a start, a stop or a new period
// has the item sync its node (and say its shown state changed).
class PacerLink
{
public:
    // `changed` runs on every change of state, after the item was told to sync.
    PacerLink(QQuickItem* item, std::function<void()> changed);
    ~PacerLink();
    PacerLink(const PacerLink&) = delete;
    PacerLink& operator=(const PacerLink&) = delete;

    Pacer* pacer() const { return m_pacer; }
    void set(Pacer* pacer);
    // At rest (0) without a pacer.
    PacerState state() const { return m_pacer ? m_pacer->state() : PacerState{}; }

private:
    void disconnect();

    QQuickItem* m_item;
    std::function<void()> m_changed;
    QPointer<Pacer> m_pacer;
    QList<QMetaObject::Connection> m_connections;
};
