/*
 * Finds a module in a folder placed relative to the running executable, loads it and looks up its
 * entry point.
 */
#include "platform/PlatformModule.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

void* PlatformModule::resolve(const char* file, const char* entry, QString* error)
{
    // the executable's own folder, with or without a QCoreApplication
    const QDir folder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
    auto* library =
        new QLibrary(QDir::cleanPath(folder.filePath(QStringLiteral(PENDRO_MODULE_DIR "/") + QLatin1String(file))));
    void* found = library->load() ? reinterpret_cast<void*>(library->resolve(entry)) : nullptr;
    // The text covers whichever step failed, the load or the lookup.
    if (!found && error)
        *error = library->errorString();
    return found;
}
