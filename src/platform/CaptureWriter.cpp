#include "platform/CaptureWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace {
const QString prefix = QStringLiteral("pendro-voice-");
const QString suffix = QStringLiteral(".m4a");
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
    const QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (isRecordingName(name))
            QFile::remove(dir.filePath(name));
    }
}

std::optional<qint64> CaptureWriter::fileSize(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return std::nullopt;
    return info.size();
}
