#include "platform/CaptureWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUuid>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

Q_LOGGING_CATEGORY(lcRecordings, "pendro.recordings", QtInfoMsg)

namespace {
const QString prefix = QStringLiteral("pendro-voice-");
const QString suffix = QStringLiteral(".m4a");

bool before(const timespec& a, const timespec& b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}
} // namespace

QString CaptureWriter::newRecordingPath() const
{
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return QDir(m_folder).filePath(prefix + uuid + suffix);
}

bool CaptureWriter::isRecordingName(const QString& fileName)
{
    return fileName.startsWith(prefix) && fileName.endsWith(suffix);
}

void CaptureWriter::removeRecording(const QString& path)
{
    QFile::remove(path);
}

// The folder is opened once, without following a link, and every file is found
// and removed relative to that descriptor: a link planted in its place (or
// swapped in while the sweep runs) never leads the sweep to files elsewhere.
void CaptureWriter::removeStaleRecordings(const QString& folder)
{
    // File times come from the kernel's coarse clock: reading the same clock keeps a
    // file made just after this moment from looking older than it.
    timespec start{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &start);
    const QByteArray native = QFile::encodeName(folder);
    struct stat named
    {};
    if (::lstat(native.constData(), &named) != 0) {
        if (errno != ENOENT)
            qCWarning(lcRecordings) << "not sweeping" << folder << ":" << std::strerror(errno);
        return;
    }
    if (!S_ISDIR(named.st_mode)) {
        qCWarning(lcRecordings) << "not sweeping" << folder << ": it is a link or not a folder";
        return;
    }
    const int dirFd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) {
        qCWarning(lcRecordings) << "not sweeping" << folder << ":" << std::strerror(errno);
        return;
    }
    struct stat st
    {};
    if (::fstat(dirFd, &st) != 0 || st.st_dev != named.st_dev || st.st_ino != named.st_ino) {
        qCWarning(lcRecordings) << "not sweeping" << folder << ": it changed while it was opened";
        ::close(dirFd);
        return;
    }
    if (st.st_uid != ::geteuid()) {
        qCWarning(lcRecordings) << "not sweeping" << folder << ": it belongs to another user";
        ::close(dirFd);
        return;
    }
    // Recordings are the user's voice: the folder is the user's alone.
    if ((st.st_mode & 07777) != 0700) {
        if (::fchmod(dirFd, 0700) != 0) {
            qCWarning(lcRecordings) << "not sweeping" << folder
                                    << ": it cannot be made private:" << std::strerror(errno);
            ::close(dirFd);
            return;
        }
        qCWarning(lcRecordings) << "made" << folder << "private again";
    }
    const int listFd = ::dup(dirFd);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        ::close(dirFd);
        return;
    }
    QList<QByteArray> names;
    while (const dirent* entry = ::readdir(dir))
        if (isRecordingName(QFile::decodeName(entry->d_name)))
            names.append(entry->d_name);
    ::closedir(dir);
    for (const QByteArray& name : std::as_const(names)) {
        const int fd = ::openat(dirFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat file
        {};
        // A recording in use holds its lock for as long as its owner keeps it.
        if (::fstat(fd, &file) == 0 && S_ISREG(file.st_mode) && before(file.st_mtim, start)
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(dirFd, name.constData(), 0);
        ::close(fd);
    }
    ::close(dirFd);
}

std::optional<qint64> CaptureWriter::fileSize(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return std::nullopt;
    return info.size();
}
