/*
 * Routes a pacer's signals to an item in two ways: a new value only asks the window for a frame,
 * while any other connected change updates the item and then runs the callback. The connections
 * are kept so that they can be cut when the pacer is replaced or the link goes.
 */
#include "ui/design/PacerLink.h"

#include <QQuickItem>
#include <QQuickWindow>

PacerLink::PacerLink(QQuickItem* item, std::function<void()> changed) : m_item(item), m_changed(std::move(changed)) {}

PacerLink::~PacerLink()
{
    // The lambdas hold `this`, and the item that is their context can outlive the link.
    disconnect();
}

void PacerLink::disconnect()
{
    for (const QMetaObject::Connection& connection : std::as_const(m_connections))
        QObject::disconnect(connection);
    m_connections.clear();
}

void PacerLink::set(Pacer* pacer)
{
    if (pacer == m_pacer)
        return;
    disconnect();
    m_pacer = pacer;
    const auto stateChanged = [this] {
        m_item->update();
        m_changed();
    };
    if (pacer) {
        m_connections = {
            QObject::connect(pacer, &Pacer::valueChanged, m_item,
                             [this] {
                                 if (QQuickWindow* view = m_item->window())
                                     view->update();
                             }),
            QObject::connect(pacer, &Pacer::runningChanged, m_item, stateChanged),
            QObject::connect(pacer, &Pacer::periodChanged, m_item, stateChanged),
            QObject::connect(pacer, &Pacer::reversesChanged, m_item, stateChanged),
            QObject::connect(pacer, &Pacer::easeInOutChanged, m_item, stateChanged),
            QObject::connect(pacer, &Pacer::easeOutChanged, m_item, stateChanged),
            QObject::connect(pacer, &QObject::destroyed, m_item,
                             [this, stateChanged] {
                                 // `m_pacer` is already null when `destroyed` is emitted, so the
                                 // item syncs to the resting state.
                                 m_connections.clear();
                                 stateChanged();
                             }),
        };
    }
    stateChanged();
}
