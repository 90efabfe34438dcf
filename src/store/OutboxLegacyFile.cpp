// A file found for the queue being opened is imported once: its operations become
// rows, and the file goes only after the group that wrote them has committed. A
// file that cannot be read now is left as it is for a later start.
#include "store/OutboxLegacyFile.h"

#include "platform/AtomicFile.h"
#include "platform/Paths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcOutbox)

namespace {

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

std::optional<QList<OutboxOp>> OutboxLegacyFile::read(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcOutbox) << "cannot read the old outbox file" << path << ":" << file.errorString()
                            << "; trying again at the next start";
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
            qCWarning(lcOutbox) << "left the damaged outbox file" << path
                                << "as it is: its bytes could not be kept aside";
            return std::nullopt;
        }
        return QList<OutboxOp>();
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError || bytes.size() < file.size()) {
        qCWarning(lcOutbox) << "cannot read the old outbox file" << path << ":" << file.errorString()
                            << "; trying again at the next start";
        return std::nullopt;
    }
    if (bytes.isEmpty())
        return QList<OutboxOp>();
    Decoded decoded = decode(bytes);
    if (decoded.damaged && AtomicFile::keepDamagedCopy(path, bytes).isEmpty()) {
        qCWarning(lcOutbox) << "left the damaged outbox file" << path << "as it is: its bytes could not be kept aside";
        return std::nullopt;
    }
    return std::move(decoded.ops);
}

QString OutboxLegacyFile::fileForUser(const QString& userId)
{
    if (userId.isEmpty())
        return anonymousFile();
    // The id comes from the server: only a safe character set reaches the file name.
    return Paths::file(QStringLiteral("sync-outbox-") + Paths::safeFileNamePart(userId) + QStringLiteral(".json"));
}

QString OutboxLegacyFile::anonymousFile()
{
    return Paths::file(QStringLiteral("sync-outbox-anon.json"));
}

QByteArray OutboxLegacyFile::encode(const QList<OutboxOp>& ops)
{
    QByteArray out;
    qsizetype estimate = 2;
    for (const OutboxOp& op : ops)
        estimate += 200 + (op.body ? op.body->size() * 4 / 3 + 4 : 0);
    out.reserve(estimate);
    JsonFields::writeArray(ops, out);
    return out;
}

OutboxLegacyFile::Decoded OutboxLegacyFile::decode(const QByteArray& bytes)
{
    Decoded result;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (!doc.isArray()) {
        result.damaged = true;
        qCWarning(lcOutbox) << "the outbox file is not a JSON array:" << error.errorString();
        return result;
    }
    const QJsonArray array = doc.array();
    result.ops.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (auto op = OutboxOp::fromJson(array.at(i))) {
            result.ops.append(std::move(*op));
        } else {
            ++result.unreadable;
            qCWarning(lcOutbox) << "skipping unreadable outbox operation at position" << i;
        }
    }
    result.damaged = result.unreadable > 0;
    return result;
}
