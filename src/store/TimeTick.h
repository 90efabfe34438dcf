#pragma once

#include <QDateTime>
#include <QObject>

// The shared clock that live durations observe. It has no timer of its own: the
// store assigns `now` every second while a task runs.
class TimeTick : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QDateTime now READ now WRITE setNow NOTIFY nowChanged)
public:
    explicit TimeTick(const QDateTime& now, QObject* parent = nullptr) : QObject(parent), m_now(now) {}

    QDateTime now() const { return m_now; }
    // Every assignment notifies, even of the same instant: observers redraw from it.
    void setNow(const QDateTime& now)
    {
        m_now = now;
        Q_EMIT nowChanged();
    }

Q_SIGNALS:
    void nowChanged();

private:
    QDateTime m_now;
};
