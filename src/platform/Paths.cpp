#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcPaths, "pendro.paths")

namespace {

QString& overrideDir()
{
    static QString dir;
    return dir;
}

bool ensurePrivateDir(const QString& path)
{
    if (!QDir().mkpath(path))
        return false;
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

namespace Paths {

QString appDataDir()
{
    if (!overrideDir().isEmpty()) {
        ensurePrivateDir(overrideDir());
        return overrideDir();
    }
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!base.isEmpty()) {
        const QString dir = base + QStringLiteral("/Pendro");
        if (ensurePrivateDir(dir))
            return dir;
        qCWarning(lcPaths) << "cannot use" << dir << "; falling back to the temporary folder";
    }
    const QString tmp = QDir::tempPath() + QStringLiteral("/Pendro");
    ensurePrivateDir(tmp);
    return tmp;
}

void setAppDataDirForTesting(const QString& dir)
{
    overrideDir() = dir;
}

QString defaultsFile()
{
    return file(QStringLiteral("defaults.sqlite"));
}

QString file(const QString& name)
{
    return appDataDir() + QLatin1Char('/') + name;
}

QString safeFileNamePart(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (QChar c : value) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
            || c == u'-' || c == u'_' || c == u'.';
        out.append(ok ? c : u'_');
    }
    while (out.startsWith(u'.'))
        out[0] = u'_';
    return out.left(128);
}

bool makePrivate(const QString& path)
{
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace Paths
