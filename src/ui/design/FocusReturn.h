#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;

// Gives the keyboard back when a popup closes (or goes while open): to the control
// that opened it, or to `fallback` when that one can no longer take it. The control
// that opened it is the one that had the keyboard as it opened; a popup dropped from
// a control that takes the keyboard (a field, a menu button) goes back to that control,
// even when a click opened it. Nothing is given while the keyboard is on a control
// outside the popup as it closes.
class FocusReturn : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // A QtQuick.Templates Popup.
    Q_PROPERTY(QObject* popup READ popup WRITE setPopup NOTIFY popupChanged)
    Q_PROPERTY(QQuickItem* fallback READ fallback WRITE setFallback NOTIFY fallbackChanged)
public:
    using QObject::QObject;
    ~FocusReturn() override;

    QObject* popup() const { return m_popup; }
    void setPopup(QObject* popup);
    QQuickItem* fallback() const { return m_fallback; }
    void setFallback(QQuickItem* fallback);

    // Whether the keyboard is on no control of `window`: none has it, or a scope
    // holds it with nothing in it focused (the window's content item, a list).
    static bool keyboardNowhere(const QQuickWindow* window);

Q_SIGNALS:
    void popupChanged();
    void fallbackChanged();

private Q_SLOTS:
    // connected by name to the popup's own signals
    void opening();
    void closing();
    void closed();

private:
    QQuickItem* popupItem() const;

    QPointer<QObject> m_popup;
    QPointer<QQuickItem> m_fallback;
    QPointer<QQuickItem> m_opener;
    QPointer<QQuickWindow> m_window;
    bool m_open = false;
    // The keyboard was in the popup (or nowhere) as it began to close.
    bool m_due = false;
};
