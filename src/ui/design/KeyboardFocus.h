#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class KeyboardMode;

// Whether an item's focus is to be drawn: it has the active focus and the last
// input of its window came from the keyboard. A click hides the ring until the
// next key press, as the desktop's own apps do.
class KeyboardFocus : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
public:
    using QObject::QObject;

    QQuickItem* target() const { return m_target; }
    void setTarget(QQuickItem* target);
    bool shown() const { return m_shown; }

    // Whether the last input of `window` came from the keyboard.
    static bool keyboardInput(QQuickWindow* window);

Q_SIGNALS:
    void targetChanged();
    void shownChanged();

private:
    void followWindow();
    void update();

    QPointer<QQuickItem> m_target;
    QPointer<KeyboardMode> m_mode;
    QMetaObject::Connection m_modeChanged;
    bool m_shown = false;
};

// One per window, made by the first ring in it: watches the window's input.
class KeyboardMode : public QObject
{
    Q_OBJECT
public:
    static KeyboardMode* of(QQuickWindow* window);
    bool keyboard() const { return m_keyboard; }

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
    void set(bool keyboard);
    bool m_keyboard = false;
};
