/*
 * Copies the decoder's current segmentation into values of its own, which stay valid once the
 * decoder moves on.
 */
#include "platform/speech/HeardWords.h"

#include <pocketsphinx.h>

QList<HeardWord> heardWords(ps_decoder_t* decoder)
{
    QList<HeardWord> words;
    // The iterator is freed by ps_seg_next on reaching the end; leaving the loop early would need
    // ps_seg_free.
    for (ps_seg_t* seg = ps_seg_iter(decoder); seg; seg = ps_seg_next(seg)) {
        const char* text = ps_seg_word(seg);
        if (!text)
            continue;
        HeardWord word;
        word.word = QString::fromUtf8(text);
        ps_seg_frames(seg, &word.start, &word.end);
        int32 language = 0, backOff = 0;
        ps_seg_prob(seg, &word.acoustic, &language, &backOff);
        words << word;
    }
    return words;
}
