/*
 * Collects log lines through a Qt message handler that is installed for as long as the object
 * lives. Qt takes a plain function there, so the static s_active leads the handler to the object
 * that stores the lines.
 */
#include "LogCapture.h"

LogCapture* LogCapture::s_active = nullptr;

namespace {
// Qt's own values do not rise with severity: QtInfoMsg is 4, above QtFatalMsg at 3. Types are
// therefore ranked here before they are compared.
int severity(QtMsgType t)
{
    switch (t) {
    case QtDebugMsg: return 0;
    case QtInfoMsg: return 1;
    case QtWarningMsg: return 2;
    case QtCriticalMsg: return 3;
    case QtFatalMsg: return 4;
    }
    return 0;
}
} // namespace

LogCapture::LogCapture(QtMsgType minimum) : m_minimum(minimum), m_outer(s_active)
{
    s_active = this;
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    s_active = m_outer;
}

bool LogCapture::contains(const QString& fragment) const
{
    for (const QString& line : m_lines)
        if (line.contains(fragment))
            return true;
    return false;
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (LogCapture* self = s_active) {
        if (severity(type) >= severity(self->m_minimum))
            self->m_lines.append(
                (context.category ? QString::fromUtf8(context.category) + QStringLiteral(": ") : QString()) + message);
        if (self->m_previous)
            self->m_previous(type, context, message);
    }
}
