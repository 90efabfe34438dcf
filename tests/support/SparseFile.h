#pragma once

#include <QFile>
#include <QString>

#include <sys/resource.h>
#include <sys/stat.h>

// A huge file that costs no disk: `size` bytes of zeros, none of them stored.
inline bool makeSparseFile(const QString& path, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

// The bytes a file really takes on the disk (a sparse file's holes take none).
inline qint64 allocatedBytes(const QString& path)
{
    struct stat st
    {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return qint64(st.st_blocks) * 512;
}

// The most memory this process has held at once, in bytes.
inline qint64 peakMemory()
{
    struct rusage usage
    {};
    ::getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}
