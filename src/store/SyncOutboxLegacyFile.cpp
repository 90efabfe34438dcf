// Earlier versions kept each queue in a JSON file. A file found for the queue being
// opened is imported once: its operations become rows, and the file goes only after
// the group that wrote them has committed. A file that cannot be read now is left
// as it is for a later start.
#include "store/SyncOutbox.h"

#include "platform/AtomicFile.h"
#include "platform/Paths.h"

#include <QFile>
#include <QLoggingCategory>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcOutbox)

namespace {

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// None when there is no file, or when it cannot be read (it then stays untouched).
// A damaged file costs only its unreadable operations, once its bytes are kept aside.
std::optional<QList<SyncOutbox::Op>> readLegacyFile(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcOutbox) << "cannot read the old outbox file" << path << ":" << file.errorString() << "; trying again at the next start";
        return std::nullopt;
    }
    // A queue is a JSON array: a file that begins otherwise holds no operation, and
    // is not read whole however large it is.
    const QByteArray head = file.peek(64 * 1024);
    const qsizetype bom = head.startsWith("\xEF\xBB\xBF") ? 3 : 0; // which the JSON reader skips too
    const qsizetype first = std::find_if_not(head.cbegin() + bom, head.cend(), isJsonSpace) - head.cbegin();
    if (first < head.size() && head[first] != '[') {
        qCWarning(lcOutbox) << "the old outbox file" << path << "holds no queue (" << file.size() << "bytes)";
        if (AtomicFile::keepDamagedCopy(path, head).isEmpty()) {
            qCWarning(lcOutbox) << "left the damaged outbox file" << path << "as it is: its bytes could not be kept aside";
            return std::nullopt;
        }
        return QList<SyncOutbox::Op>();
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError || bytes.size() < file.size()) {
        qCWarning(lcOutbox) << "cannot read the old outbox file" << path << ":" << file.errorString() << "; trying again at the next start";
        return std::nullopt;
    }
    if (bytes.isEmpty())
        return QList<SyncOutbox::Op>();
    SyncOutbox::Decoded decoded = SyncOutbox::decode(bytes);
    if (decoded.damaged && AtomicFile::keepDamagedCopy(path, bytes).isEmpty()) {
        qCWarning(lcOutbox) << "left the damaged outbox file" << path << "as it is: its bytes could not be kept aside";
        return std::nullopt;
    }
    return std::move(decoded.ops);
}

} // namespace

// The file's operations were queued before any row of the queue it belongs to was
// written, so they go in front of those rows.
void SyncOutbox::importLegacyFile(const QString& path, qsizetype at)
{
    // Operations already taken from it may have been sent since: never twice.
    if (path.isEmpty() || importing(path))
        return;
    const std::optional<QList<Op>> ops = readLegacyFile(path);
    if (!ops)
        return;
    insertNew(*ops, at);
    m_owed.legacyFiles.append(path);
}

bool SyncOutbox::importing(const QString& path) const
{
    if (m_owed.legacyFiles.contains(path))
        return true;
    return std::any_of(m_pending.cbegin(), m_pending.cend(),
                       [&](const Pending& p) { return p.owed.legacyFiles.contains(path); });
}

QString SyncOutbox::fileForUser(const QString& userId)
{
    if (userId.isEmpty())
        return anonymousFile();
    // The id comes from the server: only a safe character set reaches the file name.
    return Paths::file(QStringLiteral("sync-outbox-") + Paths::safeFileNamePart(userId) + QStringLiteral(".json"));
}

QString SyncOutbox::anonymousFile()
{
    return Paths::file(QStringLiteral("sync-outbox-anon.json"));
}
