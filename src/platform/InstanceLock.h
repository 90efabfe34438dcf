#pragma once

#include <QString>

// One running copy of the app per data folder: two copies would overwrite each
// other's queue and records. The lock is an flock(2) on "instance.lock" in the
// data folder, held for the life of the object: the kernel lets go of it when its
// holder dies, so a copy that died never looks like one that runs, and taking it
// writes nothing (a full disk does not stop it). The holder's process id is
// written into the file for the message a second copy shows.
class InstanceLock
{
public:
    explicit InstanceLock(const QString& folder);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // False when another running copy holds the lock, or it cannot be taken at all.
    bool tryLock();
    // Why tryLock failed, for the user.
    QString errorText() const;

    // Whether another process holds the lock of `folder` now. When none does, this
    // process takes it on the spot and keeps it for the next `tryLock` here, so no
    // copy started meanwhile can take it in between.
    static bool heldElsewhere(const QString& folder);

    static constexpr const char* fileName = "instance.lock";

private:
    QString m_path;
    int m_fd = -1;
    bool m_held = false; // the failure: another process holds it
    int m_error = 0;     // the failure: the file could not be opened (errno)
    qint64 m_holder = 0;
};
