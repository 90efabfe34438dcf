#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The question before something is deleted, held by a page's model: the model asks
// (`ask`: what the dialog says and what confirming does), one `DeleteDialog` shows
// it while `asking` and answers (`confirm` runs the deletion, `cancel` forgets it).
class DeleteConfirmation : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A page model holds its own")
    Q_PROPERTY(bool asking READ asking NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // Plain text: it may quote what users typed.
    Q_PROPERTY(QString message READ message NOTIFY changed)
public:
    using QObject::QObject;

    bool asking() const { return bool(m_onConfirm); }
    QString title() const { return m_title; }
    QString message() const { return m_message; }

    // A later question takes the place of one not yet answered.
    void ask(const QString& title, const QString& message, std::function<void()> onConfirm);
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void changed();

private:
    QString m_title;
    QString m_message;
    std::function<void()> m_onConfirm;
};
