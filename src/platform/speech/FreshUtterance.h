#pragma once

#include <cstdint>
#include <vector>

struct ps_decoder_s;

// Starts each utterance of a PocketSphinx decoder from the same state, whatever it
// heard before, so that the same audio is always heard as the same words. Left to
// itself the library carries state from one utterance to the next: the live
// cepstral mean moves toward what was heard, the front end keeps its noise level
// for the stream, and the acoustic model picks each frame's best codewords starting
// from those of the frames before (ties keep the earlier ones).
class FreshUtterance
{
public:
    // Takes the state the decoder has now, just loaded, as the one to start from.
    explicit FreshUtterance(ps_decoder_s* decoder);

    // Puts the decoder back in that state and starts an utterance.
    bool start();

private:
    void restoreMean();

    ps_decoder_s* m_decoder;
    std::vector<float> m_mean;
    std::vector<float> m_sum;
    int32_t m_frames = 0;
};
