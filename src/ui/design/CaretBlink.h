#pragma once

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// The text caret's blink. Its turns fall on whole multiples of half the desktop's
// flash time on the wall clock, where the decorations' ticks and the once-a-second
// texts fall too: a focused field draws in their frames, never in frames of its
// own. While `active` is false it is hidden and its timer stops.
class CaretBlink : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
public:
    explicit CaretBlink(QObject* parent = nullptr);

    bool active() const { return m_active; }
    void setActive(bool active);
    bool shown() const { return m_active && m_on; }
    bool blinking() const { return m_timer.isActive(); }

    // After the caret moved or the text changed: it shows, steady for at least
    // half a flash.
    Q_INVOKABLE void restart();

    // Milliseconds from `now` (ms since the epoch) to the next turn, `half` apart;
    // a caret that just showed stays at least `half`.
    static int untilTurn(qint64 now, int half, bool justShown);

Q_SIGNALS:
    void activeChanged();
    void shownChanged();

private:
    void turn();
    void schedule(bool justShown);
    void setOn(bool on);
    int half() const;

    QTimer m_timer;
    bool m_active = false;
    bool m_on = true;
};
