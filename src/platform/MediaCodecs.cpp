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

Loaded loadModule()
{
    // never unloaded: recordings and converters it made may outlive any owner
    auto* library = new QLibrary(MediaCodecs::modulePath());
    if (!library->load())
        return {nullptr, library->errorString()};
    const auto factory = reinterpret_cast<MediaCodecsFactory>(library->resolve("pendroMediaCodecs"));
    if (!factory)
        return {nullptr, library->errorString()};
    return {factory(), {}};
}

} // namespace

QString MediaCodecs::modulePath()
{
    // the executable's own folder, with or without a QCoreApplication
    const QDir folder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
    return QDir::cleanPath(folder.filePath(QStringLiteral(PENDRO_MODULE_DIR "/pendro_media.so")));
}

MediaCodecs* MediaCodecs::load(QString* error)
{
    static const Loaded loaded = [] {
        Loaded result = loadModule();
        if (!result.codecs)
            qWarning().noquote() << "The audio codecs could not be loaded:" << result.error;
        return result;
    }();
    if (!loaded.codecs && error)
        *error = QStringLiteral("The audio codecs could not be loaded: %1").arg(loaded.error);
    return loaded.codecs;
}
