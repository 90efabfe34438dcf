/*
 * Fetches the codec object from its module through PlatformModule, which makes it only once.
 */
#include "platform/MediaCodecs.h"

#include "platform/PlatformModule.h"

MediaCodecs* MediaCodecs::load(QString* error)
{
    return PlatformModule::load<MediaCodecs>("pendro_media.so", "pendroMediaCodecs",
                                             "The audio codecs could not be loaded", error);
}
