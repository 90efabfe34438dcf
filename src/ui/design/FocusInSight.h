#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// A page's one rule for the keyboard's focus: whatever control inside `viewport`
// (a Flickable) takes it, by Tab, a click or the page's own doing, is scrolled
// into sight, so Space and Return act on a control the user sees.
class FocusInSight : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* viewport READ viewport WRITE setViewport NOTIFY viewportChanged)
public:
    using QObject::QObject;

    QQuickItem* viewport() const { return m_viewport; }
    void setViewport(QQuickItem* viewport);

Q_SIGNALS:
    void viewportChanged();

private:
    void followWindow();
    void show();

    QPointer<QQuickItem> m_viewport;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_windowChanged;
    QMetaObject::Connection m_focusChanged;
};
