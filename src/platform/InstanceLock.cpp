#include "platform/InstanceLock.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QLoggingCategory>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <mutex>

Q_LOGGING_CATEGORY(lcInstanceLock, "pendro.instance", QtInfoMsg)

namespace {

QString lockPath(const QString& folder)
{
    return QDir(folder).absolutePath() + QLatin1Char('/') + QLatin1String(InstanceLock::fileName);
}

// Locks taken by `heldElsewhere` and not yet adopted by a `tryLock`, by path.
std::mutex probedMutex;
QHash<QString, int>& probed()
{
    static QHash<QString, int> locks;
    return locks;
}

// The lock file, private whatever the umask (one left by an older version too); -1 with errno.
int openLockFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    struct stat st
    {};
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 07777) != 0600)
        ::fchmod(fd, 0600);
    return fd;
}

// 0 when locked; else the errno (EWOULDBLOCK: another process holds it).
int lockExclusively(int fd)
{
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
}

qint64 holderOf(int fd)
{
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0)
        return 0;
    return QByteArray(text, int(n)).split('\n').value(0).trimmed().toLongLong();
}

} // namespace

InstanceLock::InstanceLock(const QString& folder) : m_path(lockPath(folder)) {}

InstanceLock::~InstanceLock()
{
    // The file stays: removing it could let a copy lock a name no other copy sees.
    if (m_fd >= 0)
        ::close(m_fd);
}

bool InstanceLock::tryLock()
{
    if (m_fd >= 0)
        return true;
    m_held = false;
    m_error = 0;
    int fd = -1;
    {
        const std::lock_guard lock(probedMutex);
        if (probed().contains(m_path))
            fd = probed().take(m_path);
    }
    if (fd < 0) {
        fd = openLockFile(m_path);
        if (fd < 0) {
            m_error = errno;
            return false;
        }
        if (const int error = lockExclusively(fd)) {
            m_held = error == EWOULDBLOCK;
            m_error = m_held ? 0 : error;
            m_holder = m_held ? holderOf(fd) : 0;
            ::close(fd);
            return false;
        }
    }
    m_fd = fd;
    // Only for the message of a second copy: the lock holds whether or not this lands.
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.constData(), size_t(pid.size()), 0) != pid.size())
        qCWarning(lcInstanceLock) << "could not write the process id into" << m_path << ":" << std::strerror(errno);
    return true;
}

bool InstanceLock::heldElsewhere(const QString& folder)
{
    const QString path = lockPath(folder);
    const std::lock_guard lock(probedMutex);
    if (probed().contains(path))
        return false;
    const int fd = openLockFile(path);
    if (fd < 0)
        return false; // tryLock will say why
    if (const int error = lockExclusively(fd)) {
        ::close(fd);
        return error == EWOULDBLOCK;
    }
    probed().insert(path, fd);
    return false;
}

QString InstanceLock::errorText() const
{
    if (m_held) {
        if (m_holder > 0 && (::kill(pid_t(m_holder), 0) == 0 || errno == EPERM))
            return QStringLiteral("Pendro is already running (process %1).").arg(m_holder);
        return QStringLiteral("Pendro is already running.");
    }
    return QStringLiteral("Pendro cannot create %1 (%2), so it cannot tell whether another copy is running.")
        .arg(QDir::toNativeSeparators(m_path), QString::fromLocal8Bit(std::strerror(m_error)));
}
