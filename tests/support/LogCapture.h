#pragma once

#include <QStringList>
#include <QtGlobal>

// Collects the app's log lines while it lives (warnings and above by default).
class LogCapture
{
public:
    explicit LogCapture(QtMsgType minimum = QtWarningMsg);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const QStringList& lines() const { return m_lines; }
    bool contains(const QString& fragment) const;

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message);
    static LogCapture* s_active;
    QtMsgType m_minimum;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
    LogCapture* m_outer = nullptr;
};
