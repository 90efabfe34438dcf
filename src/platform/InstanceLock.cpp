#include "platform/InstanceLock.h"

#include <QDir>

InstanceLock::InstanceLock(const QString& folder) : m_file(folder + QLatin1Char('/') + QLatin1String(fileName))
{
    // Held for hours: only a dead owner makes the lock stale, never its age.
    m_file.setStaleLockTime(0);
}

bool InstanceLock::tryLock()
{
    return m_file.tryLock(0);
}

QString InstanceLock::errorText() const
{
    if (m_file.error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        if (m_file.getLockInfo(&pid, nullptr, nullptr))
            return QStringLiteral("Pendro is already running (process %1).").arg(pid);
        return QStringLiteral("Pendro is already running.");
    }
    return QStringLiteral("Pendro cannot create %1, so it cannot tell whether another copy is running.")
        .arg(QDir::toNativeSeparators(m_file.fileName()));
}
