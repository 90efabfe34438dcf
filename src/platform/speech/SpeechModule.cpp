/*
 * Exports a C-linkage function that hands out one factory of PocketSphinx decoders. The factory is
 * a function-local static, built on the first call and shared by later ones, so callers must not
 * delete it.
 */
#include "platform/SpeechDecoder.h"
#include "platform/speech/PocketSphinxDecoder.h"

namespace {

class PocketSphinxDecoders final : public SpeechDecoders
{
public:
    std::unique_ptr<SpeechDecoder> create(const QString& modelFolder, QStringList commands,
                                          const QStringList& contextualStrings) override
    {
        return PocketSphinxDecoder::create(modelFolder, std::move(commands), contextualStrings);
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) SpeechDecoders* pendroSpeechDecoders()
{
    static PocketSphinxDecoders decoders;
    return &decoders;
}
