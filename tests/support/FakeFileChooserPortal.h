#pragma once

#include "platform/desktop/PortalFileChooser.h"
#include "support/FakePortal.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QTimer>

// The file chooser part of a desktop portal, as the test scripts it: what it read
// of the last question, and how it answers the next (a choice later, as a user
// picks; an error; nothing at all).
class FakeFileChooserPortal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
public:
    explicit FakeFileChooserPortal(QDBusConnection bus) : m_bus(bus) {}

    uint response = 0;
    QStringList uris;
    bool refuse = false;  // answers the call with an error
    bool silent = false;  // takes the question and never answers it
    bool noReply = false; // never takes the question: the call is not answered
    int calls = 0;
    QString parentWindow;
    QString title;
    QVariantMap options;
    QString filtersSignature;
    QList<PortalFileFilter> filters;
    PortalFileFilter currentFilter;

public Q_SLOTS:
    QDBusObjectPath SaveFile(const QString& parentWindow, const QString& title, const QVariantMap& options)
    {
        ++calls;
        this->parentWindow = parentWindow;
        this->title = title;
        this->options = options;
        const QDBusArgument filterArgument = options.value(QStringLiteral("filters")).value<QDBusArgument>();
        filtersSignature = filterArgument.currentSignature();
        filterArgument >> filters;
        options.value(QStringLiteral("current_filter")).value<QDBusArgument>() >> currentFilter;
        if (noReply) {
            setDelayedReply(true);
            return {};
        }
        if (refuse) {
            sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                           QStringLiteral("no file chooser here"));
            return {};
        }
        QString sender = message().service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString path = FakePortal::path + QStringLiteral("/request/") + sender + QLatin1Char('/')
                             + options.value(QStringLiteral("handle_token")).toString();
        if (!silent) {
            // the answer comes later, as the user picks
            QTimer::singleShot(0, this, [this, path] {
                QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"),
                                                                 QStringLiteral("Response"));
                signal << response << QVariantMap{{QStringLiteral("uris"), uris}};
                m_bus.send(signal);
            });
        }
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection m_bus;
};
