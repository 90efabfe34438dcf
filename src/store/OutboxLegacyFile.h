#pragma once

#include "store/OutboxOp.h"

#include <QList>

#include <optional>

// The JSON files in which earlier versions kept each queue (an array of
// operations, head first): where they lie, and reading one to import it once.
class OutboxLegacyFile
{
public:
    struct Decoded
    {
        QList<OutboxOp> ops;
        qsizetype unreadable = 0; // operations skipped
        bool damaged = false;     // the file was not a valid queue as a whole, or had unreadable operations
    };
    static QByteArray encode(const QList<OutboxOp>& ops);
    static Decoded decode(const QByteArray& bytes);
    // The file of a user ("sync-outbox-<id>.json", the id reduced to a safe file-name
    // part), or the anonymous file for an empty id. Ids could share a file.
    static QString fileForUser(const QString& userId);
    static QString anonymousFile();
    // None when there is no file, or when it cannot be read (it then stays untouched).
    // A damaged file costs only its unreadable operations, once its bytes are kept aside.
    static std::optional<QList<OutboxOp>> read(const QString& path);
};
