#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// Return and Enter click `button` (an AbstractButton) while it has the focus, as
// Space does: the focus ring never sits on a button that Return passes by, and a
// window's own Return (a default button) waits while another button has the focus.
class ReturnClicks : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* button READ button WRITE setButton NOTIFY buttonChanged)
public:
    using QObject::QObject;

    QQuickItem* button() const { return m_button; }
    void setButton(QQuickItem* button);

    static bool isReturn(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

Q_SIGNALS:
    void buttonChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QQuickItem> m_button;
};
