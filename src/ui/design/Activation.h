#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

// Space, Return and Enter activate the item it is attached to while the item has the
// focus and is enabled (`Activation.onActivated: …`), as they press a button; the
// keys go no further. Buttons have their own Space, and `ReturnClicks` adds Return.
class Activation : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Activation is attached: Activation.onActivated")
    QML_ATTACHED(Activation)
public:
    explicit Activation(QObject* parent = nullptr);

    static Activation* qmlAttachedProperties(QObject* object);
    // The keys that activate.
    static bool activates(int key) { return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter; }

Q_SIGNALS:
    void activated();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QQuickItem* m_item = nullptr;
};
