#include "platform/AtomicFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

Q_LOGGING_CATEGORY(lcAtomicFile, "pendro.file", QtInfoMsg)

namespace {

// The rename is durable only once the folder's entry is on disk too.
void syncFolderOf(const QString& path)
{
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

namespace AtomicFile {

bool write(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcAtomicFile) << "cannot write" << path << ":" << file.errorString();
        return false;
    }
    // Private before the first byte lands, so the content is never readable by others.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size()) {
        qCWarning(lcAtomicFile) << "cannot write" << path << ":" << file.errorString();
        file.cancelWriting();
        return false;
    }
    // QSaveFile::commit flushes and fsyncs the temporary file before the rename.
    if (!file.commit()) {
        qCWarning(lcAtomicFile) << "cannot replace" << path << ":" << file.errorString();
        return false;
    }
    syncFolderOf(path);
    return true;
}

bool remove(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.remove()) {
        qCWarning(lcAtomicFile) << "cannot delete" << path << ":" << file.errorString();
        return false;
    }
    syncFolderOf(path);
    return true;
}

QString keepDamagedCopy(const QString& path, const QByteArray& read)
{
    const QByteArray hash = QCryptographicHash::hash(read, QCryptographicHash::Sha256).toHex().left(16);
    const QString copy = path + QStringLiteral(".damaged-") + QString::fromLatin1(hash);
    if (QFile::exists(copy))
        return copy;
    const QByteArray to = QFile::encodeName(copy);
    // link() never replaces an existing file: a kept one stays as it was.
    bool ok = ::link(QFile::encodeName(path).constData(), to.constData()) == 0 || errno == EEXIST;
    if (!ok) {
        // Written whole under a scratch name, then linked into place: a crash never
        // leaves a partial copy under the final name.
        const QString scratch = copy + QStringLiteral(".partial");
        ok = write(scratch, read);
        if (ok) {
            const QByteArray from = QFile::encodeName(scratch);
            ok = ::link(from.constData(), to.constData()) == 0 || errno == EEXIST;
            ::unlink(from.constData());
        }
    }
    syncFolderOf(copy);
    if (!ok) {
        qCWarning(lcAtomicFile) << "cannot keep the damaged file" << path;
        return {};
    }
    qCWarning(lcAtomicFile) << "kept the damaged file's bytes in" << copy;
    return copy;
}

} // namespace AtomicFile
