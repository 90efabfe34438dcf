#include "platform/CaptureWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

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

void CaptureWriter::removeStaleRecordings(const QString& folder)
{
    // File times come from the kernel's coarse clock: reading the same clock keeps a
    // file made just after this moment from looking older than it.
    timespec start{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &start);
    const QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!isRecordingName(name))
            continue;
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat st{};
        // A recording in use holds its lock for as long as its owner keeps it.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && before(st.st_mtim, start)
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.constData());
        ::close(fd);
    }
}

std::optional<qint64> CaptureWriter::fileSize(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return std::nullopt;
    return info.size();
}
