#include "platform/MediaCodecs.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace {

struct Loaded
{
    MediaCodecs* codecs = nullptr;
    QString error;
};

QString modulePath()
{
    // the executable's own folder, with or without a QCoreApplication
    const QDir folder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
    return QDir::cleanPath(folder.filePath(QStringLiteral(PENDRO_MODULE_DIR "/pendro_media.so")));
}

Loaded loadModule()
{
    // never unloaded: recordings and converters it made may outlive any owner
    auto* library = new QLibrary(modulePath());
    const auto factory = library->load() ? reinterpret_cast<MediaCodecsFactory>(library->resolve("pendroMediaCodecs"))
                                         : nullptr;
    if (!factory)
        return {nullptr, QStringLiteral("The audio codecs could not be loaded: %1").arg(library->errorString())};
    return {factory(), {}};
}

} // namespace

MediaCodecs* MediaCodecs::load(QString* error)
{
    static const Loaded loaded = [] {
        Loaded result = loadModule();
        if (!result.codecs)
            qWarning().noquote() << result.error;
        return result;
    }();
    if (!loaded.codecs && error)
        *error = loaded.error;
    return loaded.codecs;
}
