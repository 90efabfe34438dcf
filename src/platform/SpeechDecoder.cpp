/*
 * Loads the speech decoders' module on request and names the default model folder, whose root is
 * fixed at compile time.
 */
#include "platform/SpeechDecoder.h"

#include "platform/PlatformModule.h"

QString SpeechDecoders::defaultModelFolder()
{
    return QStringLiteral(PENDRO_POCKETSPHINX_MODELDIR "/en-us");
}

SpeechDecoders* SpeechDecoders::load(QString* error)
{
    return PlatformModule::load<SpeechDecoders>("pendro_speech.so", "pendroSpeechDecoders",
                                                "Speech recognition could not be loaded", error);
}
