#include "platform/desktop/FfmpegCaptureWriter.h"

#include "platform/MediaCodecs.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

QString systemError(const QString& what)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

// The folder, and any missing on the way, 0700; an existing one is narrowed to 0700
// and must be a folder of ours (not a link).
QString makePrivateFolder(const QString& folder)
{
    if (!QDir().mkpath(folder))
        return QStringLiteral("Cannot create the folder %1").arg(folder);
    const QByteArray native = QFile::encodeName(folder);
    struct stat st
    {};
    if (::lstat(native.constData(), &st) != 0)
        return systemError(folder);
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return QStringLiteral("%1 is not a folder of this user").arg(folder);
    if ((st.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return systemError(folder);
    return {};
}

} // namespace

std::variant<std::shared_ptr<CaptureRecording>, QString> FfmpegCaptureWriter::start(const AudioFormat& format)
{
    QString unavailable;
    MediaCodecs* codecs = MediaCodecs::load(&unavailable);
    if (!codecs)
        return unavailable;
    if (const QString error = makePrivateFolder(folder()); !error.isEmpty())
        return error;
    const QString path = newRecordingPath();
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return systemError(path);
    // held until the recording is destroyed: the sweep leaves a locked file alone
    ::flock(fd, LOCK_EX);
    auto opened = codecs->openRecording(fd, path, format, bitRate);
    if (std::holds_alternative<QString>(opened))
        ::unlink(native.constData());
    return opened;
}
