#pragma once

#include <QByteArray>
#include <QString>

// Whole-file writes for the files the app owns: the bytes reach the disk
// (fsync) under a temporary name and replace the old file in one rename, so a
// crash leaves either the old file or the new one. Files are private (0600).
namespace AtomicFile {

// False (logged) when the file could not be written; the old file is then untouched.
bool write(const QString& path, const QByteArray& bytes);

// Deletes the file; true when it is gone (also when it never existed).
bool remove(const QString& path);

// Keeps a file that could not be read fully beside it, under a name derived from
// `read`, what was read of it, the whole or its head ("<path>.damaged-<hash>"): the
// same damage is kept once, and a kept file is never overwritten. The file itself
// takes that second name, so nothing is copied whatever its size and a full disk
// does not stop it; only a file system without second names gets `read` written
// there. Returns the kept path, empty on failure.
QString keepDamagedCopy(const QString& path, const QByteArray& read);

} // namespace AtomicFile
