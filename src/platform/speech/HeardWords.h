#pragma once

#include <QList>
#include <QString>

#include <cstdint>

struct ps_decoder_s;

// A word of a decoder's best path, where it lies in the utterance.
struct HeardWord
{
    QString word;  // as the dictionary spells it, alternates marked ("the(2)")
    int start = 0; // first and last frame
    int end = 0;
    int32_t acoustic = 0; // the acoustic score over its frames (log domain)
};

// The words of the decoder's best path so far, silences ("<sil>") and noises ("[NOISE]") among them.
QList<HeardWord> heardWords(ps_decoder_s* decoder);
