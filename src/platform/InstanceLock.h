#pragma once

#include <QLockFile>
#include <QString>

// One running copy of the app per data folder: two copies would overwrite each
// other's queue and records. The lock file is held for the life of the object;
// one left behind by a copy that died is taken over.
class InstanceLock
{
public:
    explicit InstanceLock(const QString& folder);

    // False when another running copy holds the lock, or it cannot be taken at all.
    bool tryLock();
    // Why tryLock failed, for the user.
    QString errorText() const;

    static constexpr const char* fileName = "instance.lock";

private:
    QLockFile m_file;
};
