/*
 * Emits posted directly when called on the object's own thread, and otherwise queues the emission
 * to that thread.
 */
#include "platform/NotificationCenter.h"

#include <QThread>

void NotificationCenter::post(const QString& name, const QVariant& object)
{
    if (QThread::currentThread() == thread()) {
        Q_EMIT posted(name, object);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, name, object] { Q_EMIT posted(name, object); }, Qt::QueuedConnection);
}
