#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Messages the user must acknowledge (a damaged data file, a hotkey limit, a
// save lost at quit), shown one at a time by the window's notice dialog in the
// order they came.
class AppNotices : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made once by the app")
    Q_PROPERTY(bool pending READ pending NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
public:
    // The title of the app's own notices.
    static inline const QString appTitle = QStringLiteral("Pendro");

    using QObject::QObject;

    bool pending() const { return !m_queue.isEmpty(); }
    QString title() const;
    QString message() const;

    void post(const QString& title, const QString& message);
    // The notice in sight was read: the next one, if any, takes its place.
    Q_INVOKABLE void acknowledge();

Q_SIGNALS:
    void changed();

private:
    struct Notice
    {
        QString title;
        QString message;
    };
    QList<Notice> m_queue;
};
