#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace {

QString& overrideDir()
{
    static QString dir;
    return dir;
}

struct Folder
{
    QString path;
    QString error; // empty when the folder can be used
};

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Creates every missing folder of `path` with 0700, as the XDG rules ask: the
// umask can narrow mkdir's mode but not widen it, hence the chmod. Folders that
// already exist keep their mode. Returns 0 or the errno that stopped it.
int makePrivatePath(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    for (qsizetype slash = native.indexOf('/', 1);; slash = native.indexOf('/', slash + 1)) {
        const QByteArray part = slash < 0 ? native : native.left(slash);
        if (::mkdir(part.constData(), 0700) == 0) {
            if (::chmod(part.constData(), 0700) != 0)
                return errno;
        } else if (errno != EEXIST) {
            return errno;
        }
        if (slash < 0)
            return 0;
    }
}

QString cannotCreate(const QString& path, int error)
{
    return QStringLiteral("Pendro cannot create its data folder %1: %2.")
        .arg(QDir::toNativeSeparators(path), reason(error));
}

QString cannotWrite(const QString& path, int error)
{
    return QStringLiteral("Pendro cannot write to its data folder %1: %2.")
        .arg(QDir::toNativeSeparators(path), reason(error));
}

// The app's folder in the user's data folder, or the reason it cannot be used.
Folder dataFolder(const QString& path)
{
    if (const int error = makePrivatePath(path))
        return {path, cannotCreate(path, error)};
    const QByteArray native = QFile::encodeName(path);
    struct stat st
    {};
    if (::stat(native.constData(), &st) != 0)
        return {path, cannotWrite(path, errno)};
    if (!S_ISDIR(st.st_mode))
        return {path, cannotWrite(path, ENOTDIR)};
    if (::chmod(native.constData(), 0700) != 0 || ::access(native.constData(), W_OK | X_OK) != 0)
        return {path, cannotWrite(path, errno)};
    return {path, {}};
}

// Where work goes when the user has no data folder at all. That place is shared
// with others (the temporary folder) or at least not the user's own, so only a
// real folder (not a link) that the user owns and nobody else can enter is used.
Folder standInFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString path = QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir()
                             ? runtime + QStringLiteral("/Pendro")
                             : QDir::tempPath() + QStringLiteral("/Pendro-") + QString::number(::geteuid());
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) == 0) {
        if (::chmod(native.constData(), 0700) != 0)
            return {path, cannotWrite(path, errno)};
    } else if (const int error = errno; error != EEXIST) {
        return {path, cannotCreate(path, error)};
    }
    struct stat st
    {};
    if (::lstat(native.constData(), &st) != 0)
        return {path, cannotWrite(path, errno)};
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 07777) != 0700)
        return {path, QStringLiteral("Pendro will not keep your work in %1: it is not a private folder of yours.")
                          .arg(QDir::toNativeSeparators(path))};
    if (::access(native.constData(), W_OK | X_OK) != 0)
        return {path, cannotWrite(path, errno)};
    return {path, {}};
}

// $XDG_DATA_HOME, else ~/.local/share; empty when neither can be named. A
// relative XDG_DATA_HOME is ignored, as the XDG rules say.
QString userDataFolder()
{
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    const QString home = qEnvironmentVariable("HOME");
    if (QDir::isAbsolutePath(home))
        return QDir::cleanPath(home + QStringLiteral("/.local/share"));
    return {};
}

QString userName(uid_t uid)
{
    if (const passwd* pw = ::getpwuid(uid); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return QStringLiteral("user %1").arg(uid);
}

// The defaults file, its log and its index must be plain files of the user's
// that the user can read and write: SQLite would otherwise fail to open them
// (files left by a start as another user, say with sudo) and the app would start
// as new over the user's data. A file of the user's that others could read is
// made private again.
QString dataFileError(const QString& folder)
{
    for (const char* name : {"defaults.sqlite", "defaults.sqlite-wal", "defaults.sqlite-shm"}) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(name);
        const QByteArray native = QFile::encodeName(path);
        struct stat st
        {};
        if (::lstat(native.constData(), &st) != 0) {
            if (errno == ENOENT)
                continue;
            return QStringLiteral("Pendro cannot open its data file %1: %2.")
                .arg(QDir::toNativeSeparators(path), reason(errno));
        }
        const QString shown = QDir::toNativeSeparators(path);
        if (S_ISLNK(st.st_mode))
            return QStringLiteral("Pendro cannot open its data file %1: it is a link, not the file itself.").arg(shown);
        if (!S_ISREG(st.st_mode))
            return QStringLiteral("Pendro cannot open its data file %1: it is not a file.").arg(shown);
        if (st.st_uid != ::geteuid())
            return QStringLiteral("Pendro cannot open its data file %1: it belongs to another user (%2). Make it "
                                  "yours again, then start Pendro.")
                .arg(shown, userName(st.st_uid));
        if (::access(native.constData(), R_OK | W_OK) != 0)
            return QStringLiteral("Pendro cannot open its data file %1: %2.").arg(shown, reason(errno));
        if ((st.st_mode & 077) != 0)
            ::chmod(native.constData(), st.st_mode & 0700);
    }
    return {};
}

Folder appFolder()
{
    if (!overrideDir().isEmpty())
        return dataFolder(overrideDir());
    const QString base = userDataFolder();
    if (base.isEmpty())
        return standInFolder();
    return dataFolder(base + QStringLiteral("/Pendro"));
}

} // namespace

namespace Paths {

QString appDataDir()
{
    return appFolder().path;
}

QString appDataDirError()
{
    const Folder folder = appFolder();
    return folder.error.isEmpty() ? dataFileError(folder.path) : folder.error;
}

QString userDataHome()
{
    return userDataFolder();
}

QString shippedDataDir()
{
    // the executable's own folder, with or without a QCoreApplication
    const QString bin = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
    return QDir::cleanPath(bin + QStringLiteral("/" PENDRO_DATA_DIR));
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
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-'
                        || c == u'_' || c == u'.';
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
