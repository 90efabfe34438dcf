#pragma once

#include "platform/FileChooser.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QList>
#include <QMetaType>
#include <QObject>

// One file filter as the portal's FileChooser takes it, "(sa(us))": a name and its
// rules, each a glob pattern (0) or a media type (1).
struct PortalFileFilter
{
    struct Rule
    {
        uint kind = 0;
        QString value;
        friend bool operator==(const Rule&, const Rule&) = default;
    };
    QString name;
    QList<Rule> rules;
    friend bool operator==(const PortalFileFilter&, const PortalFileFilter&) = default;
};
Q_DECLARE_METATYPE(PortalFileFilter::Rule)
Q_DECLARE_METATYPE(PortalFileFilter)

QDBusArgument& operator<<(QDBusArgument& argument, const PortalFileFilter::Rule& rule);
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalFileFilter::Rule& rule);
QDBusArgument& operator<<(QDBusArgument& argument, const PortalFileFilter& filter);
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalFileFilter& filter);

// The desktop's file chooser through the XDG desktop portal (FileChooser.SaveFile),
// asked without blocking: the request names the window it belongs to and offers the
// one file type. No portal on the bus, a portal that refuses or never takes the
// question, and one that goes away before answering are `Unavailable`, never a
// cancel; the user's own cancel, or a dialog closed otherwise, is.
class PortalFileChooser final : public QObject, public FileChooser
{
    Q_OBJECT
public:
    explicit PortalFileChooser(QDBusConnection bus, QObject* parent = nullptr);

    QCoro::Task<FileChoice> chooseSaveFile(SaveFileQuestion question) override;

    // How the portal names a parent window: "x11:<id in hex>" under X11; empty on
    // other window systems and for no window.
    static QString parentWindow(quintptr window);

    // How long the portal may take to take a question (not to answer it).
    void setCallTimeout(int milliseconds) { m_callTimeout = milliseconds; }

private:
    QDBusConnection m_bus;
    int m_requests = 0;
    int m_callTimeout = 10'000;
};
