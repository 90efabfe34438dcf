#pragma once

#include <QString>

#include <sys/types.h>

// An X server of the test program's own: Xvfb on the first free display number
// (the server picks it and reports it through a pipe), one 1280x1024 screen, no
// TCP. It stops with this object, and with the test program should that die first.
// Started before any Qt object exists, so it uses no Qt process machinery.
class XServer
{
public:
    XServer() = default;
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // False, with the reason, when Xvfb is missing or did not report a display.
    bool start(QString* why);
    void stop();

    bool running() const { return m_pid > 0; }
    // ":<number>"
    QString display() const { return m_display; }
    // What the server printed, for a failure's message.
    QString log() const;

    // The server the test program runs on (set by its main), or null.
    static XServer* current();
    static void setCurrent(XServer* server);
    // Why there is none, when there is none.
    static QString unavailableReason();
    static void setUnavailableReason(const QString& why);

private:
    pid_t m_pid = -1;
    QString m_display;
    QString m_logPath;
};
