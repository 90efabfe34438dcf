/*
 * Puts a handler into Qt's message chain that copies each message to syslog under a matching
 * priority, then passes it on to the handler that was there before.
 */
#include "platform/SystemLog.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <syslog.h>

namespace {

QtMessageHandler previousHandler = nullptr;

int priorityOf(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return LOG_DEBUG;
    case QtInfoMsg: return LOG_INFO;
    case QtWarningMsg: return LOG_WARNING;
    case QtCriticalMsg: return LOG_ERR;
    case QtFatalMsg: return LOG_CRIT;
    }
    return LOG_NOTICE;
}

void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QByteArray text = message.toUtf8();
    // The text goes in as an argument, so a percent sign in it is not taken as a format.
    if (context.category && qstrcmp(context.category, "default") != 0)
        syslog(priorityOf(type), "%s: %s", context.category, text.constData());
    else
        syslog(priorityOf(type), "%s", text.constData());
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

namespace SystemLog {

void install()
{
    openlog("pendro", LOG_PID, LOG_USER);
    // Install once: a second call would make handler its own predecessor, calling itself without
    // end.
    previousHandler = qInstallMessageHandler(handler);
}

} // namespace SystemLog
