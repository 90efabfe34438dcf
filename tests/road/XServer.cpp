/*
 * Starts Xvfb as a child process and learns from it which display it took. start() forks, sends
 * the server's output to a temporary log and waits on a pipe for the display number; only then is
 * display() set. stop(), which the destructor also calls, ends and reaps the child and deletes the
 * log. Two file-wide variables let the rest of the test program find the running server or the
 * reason there is none.
 */
#include "XServer.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Not owned: main sets it back to null before destroying the server.
XServer* g_current = nullptr;
QString g_unavailable;

// Reads the display number Xvfb writes once it accepts connections; -1 after `limitMs`.
int readDisplayNumber(int fd, int limitMs)
{
    QByteArray digits;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Kept at 1 or more, because the deadline may pass after the loop's test and poll() takes
        // a negative timeout as no limit.
        const int ready = ::poll(&p, 1, int(std::max<qint64>(1, left.count())));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char c = 0;
        const ssize_t got = ::read(fd, &c, 1);
        if (got <= 0)
            break; // the server ended before it said anything
        if (c == '\n')
            break;
        digits.append(c);
    }
    // The bytes "9", "9" and a newline give 99; a pipe closed before any digit leaves nothing to
    // convert and gives -1.
    bool ok = false;
    const int number = digits.trimmed().toInt(&ok);
    return ok ? number : -1;
}

} // namespace

XServer::~XServer()
{
    stop();
}

bool XServer::start(QString* why)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty()) {
        *why = QStringLiteral("Xvfb is not installed (scripts/setup installs it)");
        return false;
    }
    QByteArray logTemplate = QFile::encodeName(QDir::tempPath() + QStringLiteral("/pendro-road-xvfb-XXXXXX"));
    const int logFd = ::mkstemp(logTemplate.data());
    if (logFd < 0) {
        *why = QStringLiteral("no log file for Xvfb: ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // mkstemp() has replaced the X's in place, so the template now holds the real file name.
    m_logPath = QFile::decodeName(logTemplate);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        ::close(logFd);
        *why = QStringLiteral("no pipe for Xvfb's display number");
        return false;
    }
    // Both texts are built before the fork, so the child only passes on ready pointers.
    const QByteArray programPath = QFile::encodeName(program);
    const QByteArray fdText = QByteArray::number(pipeFds[1]);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(logFd);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        *why = QStringLiteral("fork failed for Xvfb");
        return false;
    }
    if (pid == 0) {
        // the server goes with the test program, however that ends
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // A parent that died before prctl() took effect would never trigger the signal, so a
        // changed parent ends the child here.
        if (::getppid() != parent)
            ::_exit(127);
        ::fcntl(pipeFds[1], F_SETFD, 0); // the one descriptor Xvfb keeps
        ::dup2(logFd, STDOUT_FILENO);
        ::dup2(logFd, STDERR_FILENO);
        const int devNull = ::open("/dev/null", O_RDONLY);
        if (devNull >= 0)
            ::dup2(devNull, STDIN_FILENO);
        const char* args[] = {programPath.constData(),
                              "-displayfd",
                              fdText.constData(),
                              "-screen",
                              "0",
                              "1280x1024x24",
                              "-nolisten",
                              "tcp",
                              nullptr};
        ::execv(programPath.constData(), const_cast<char* const*>(args));
        ::_exit(127);
    }
    ::close(logFd);
    ::close(pipeFds[1]);
    // Set before the wait so that stop() can end a server that never reports. With the parent's
    // write end closed, a server that dies early reads as end of file, not a minute's silence.
    m_pid = pid;
    // A loaded machine may take a while; the server says when it is ready.
    const int number = readDisplayNumber(pipeFds[0], 60'000);
    ::close(pipeFds[0]);
    // The log goes into the message before stop() deletes it.
    if (number < 0) {
        *why = QStringLiteral("Xvfb did not report a display within a minute: ") + log();
        stop();
        return false;
    }
    m_display = QStringLiteral(":%1").arg(number);
    return true;
}

void XServer::stop()
{
    // Makes a repeated stop harmless, and keeps kill() from getting -1, which would signal far
    // more than one process.
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    bool ended = false;
    // Up to 500 checks 20 ms apart, about ten seconds, before SIGKILL.
    for (int waited = 0; waited < 10'000 && !ended; waited += 20) {
        const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
        // ECHILD means there is no such child left to wait for, which counts as ended.
        ended = r == m_pid || (r < 0 && errno == ECHILD);
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!ended) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
    }
    m_pid = -1;
    if (!m_logPath.isEmpty())
        QFile::remove(m_logPath);
    m_logPath.clear();
}

QString XServer::log() const
{
    QFile file(m_logPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(file.readAll());
}

XServer* XServer::current()
{
    return g_current;
}

void XServer::setCurrent(XServer* server)
{
    g_current = server;
}

QString XServer::unavailableReason()
{
    return g_unavailable;
}

void XServer::setUnavailableReason(const QString& why)
{
    g_unavailable = why;
}
