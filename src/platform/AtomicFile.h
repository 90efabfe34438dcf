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

// Keeps the raw bytes of a file that could not be read fully, beside it, under a
// name derived from the bytes ("<path>.damaged-<hash>"): the same damage is kept
// once, and a copy is never overwritten. Returns the copy's path, empty on failure.
QString keepDamagedCopy(const QString& path, const QByteArray& bytes);

} // namespace AtomicFile
