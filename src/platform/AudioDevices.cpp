/*
 * Hands the generic module loader the audio module's file and entry-point names, strings the
 * compiler cannot check.
 */
#include "platform/AudioDevices.h"

#include "platform/PlatformModule.h"

AudioDevices* AudioDevices::load(QString* error)
{
    return PlatformModule::load<AudioDevices>("pendro_audio.so", "pendroAudioDevices",
                                              "The audio input could not be loaded", error);
}
