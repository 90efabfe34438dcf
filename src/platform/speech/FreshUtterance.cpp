#include "platform/speech/FreshUtterance.h"

#include <pocketsphinx.h>
#include <sphinxbase/feat.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>

static_assert(std::is_same_v<mfcc_t, float>, "the library is built with floating-point features");

namespace {

// A quarter second of a steady tone, loud enough to pass the library's silence
// filter: the frames that the acoustic model's next utterance starts from.
const std::vector<int16_t>& settlingTone()
{
    static const std::vector<int16_t> tone = [] {
        constexpr int rate = 16000;
        std::vector<int16_t> samples(rate / 4);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = int16_t(std::lround(9000 * std::sin(2 * std::numbers::pi * 300 * double(i) / rate)));
        return samples;
    }();
    return tone;
}

cmn_t* meanOf(ps_decoder_t* decoder)
{
    return ps_get_feat(decoder)->cmn_struct;
}

} // namespace

FreshUtterance::FreshUtterance(ps_decoder_t* decoder) : m_decoder(decoder)
{
    const cmn_t* cmn = meanOf(decoder);
    m_mean.assign(cmn->cmn_mean, cmn->cmn_mean + cmn->veclen);
    m_sum.assign(cmn->sum, cmn->sum + cmn->veclen);
    m_frames = cmn->nframe;
}

void FreshUtterance::restoreMean()
{
    cmn_t* cmn = meanOf(m_decoder);
    std::copy(m_mean.begin(), m_mean.end(), cmn->cmn_mean);
    std::copy(m_sum.begin(), m_sum.end(), cmn->sum);
    cmn->nframe = m_frames;
}

bool FreshUtterance::start()
{
    // The tone, heard from the same state each time, leaves the codewords the same.
    restoreMean();
    ps_start_stream(m_decoder);
    if (ps_start_utt(m_decoder) < 0)
        return false;
    const std::vector<int16_t>& tone = settlingTone();
    ps_process_raw(m_decoder, tone.data(), tone.size(), FALSE, FALSE);
    ps_end_utt(m_decoder);

    restoreMean();
    ps_start_stream(m_decoder);
    return ps_start_utt(m_decoder) >= 0;
}
