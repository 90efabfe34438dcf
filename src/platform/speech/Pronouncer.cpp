#include "platform/speech/Pronouncer.h"

#include <espeak-ng/speak_lib.h>

#include <QStringList>

#include <array>
#include <mutex>

namespace {

struct Symbol
{
    const char16_t* ipa;
    const char* phones;
};

// Longer symbols first: a diphthong or an r-coloured vowel wins over its parts.
const std::array symbols{
    Symbol{u"aɪɚ", "AY ER"}, Symbol{u"aʊɚ", "AW ER"}, Symbol{u"oːɹ", "AO R"}, Symbol{u"ɔːɹ", "AO R"},
    Symbol{u"ɑːɹ", "AA R"},  Symbol{u"aɪ", "AY"},     Symbol{u"aʊ", "AW"},    Symbol{u"eɪ", "EY"},
    Symbol{u"oʊ", "OW"},     Symbol{u"ɔɪ", "OY"},     Symbol{u"tʃ", "CH"},    Symbol{u"dʒ", "JH"},
    Symbol{u"ɛɹ", "EH R"},   Symbol{u"ɪɹ", "IH R"},   Symbol{u"ʊɹ", "UH R"},  Symbol{u"iə", "IY AH"},
    Symbol{u"ɑː", "AA"},     Symbol{u"ɜː", "ER"},     Symbol{u"ɔː", "AO"},    Symbol{u"oː", "OW"},
    Symbol{u"iː", "IY"},     Symbol{u"uː", "UW"},     Symbol{u"ɑ", "AA"},     Symbol{u"ɒ", "AA"},
    Symbol{u"æ", "AE"},      Symbol{u"ʌ", "AH"},      Symbol{u"ə", "AH"},     Symbol{u"ɐ", "AH"},
    Symbol{u"ɚ", "ER"},      Symbol{u"ɜ", "ER"},      Symbol{u"ɔ", "AO"},     Symbol{u"o", "OW"},
    Symbol{u"ɛ", "EH"},      Symbol{u"e", "EH"},      Symbol{u"ɪ", "IH"},     Symbol{u"ᵻ", "IH"},
    Symbol{u"i", "IY"},      Symbol{u"ʊ", "UH"},      Symbol{u"u", "UW"},     Symbol{u"a", "AA"},
    Symbol{u"b", "B"},       Symbol{u"d", "D"},       Symbol{u"f", "F"},      Symbol{u"ɡ", "G"},
    Symbol{u"g", "G"},       Symbol{u"h", "HH"},      Symbol{u"j", "Y"},      Symbol{u"k", "K"},
    Symbol{u"x", "K"},       Symbol{u"l", "L"},       Symbol{u"ɫ", "L"},      Symbol{u"m", "M"},
    Symbol{u"n", "N"},       Symbol{u"ŋ", "NG"},      Symbol{u"p", "P"},      Symbol{u"ɹ", "R"},
    Symbol{u"r", "R"},       Symbol{u"s", "S"},       Symbol{u"ʃ", "SH"},     Symbol{u"t", "T"},
    Symbol{u"ɾ", "T"},       Symbol{u"θ", "TH"},      Symbol{u"ð", "DH"},     Symbol{u"v", "V"},
    Symbol{u"w", "W"},       Symbol{u"z", "Z"},       Symbol{u"ʒ", "ZH"},
};

std::mutex espeakMutex;

bool initialiseEspeak()
{
    static const bool ok = [] {
        if (espeak_Initialize(AUDIO_OUTPUT_RETRIEVAL, 0, nullptr, espeakINITIALIZE_DONT_EXIT) < 0)
            return false;
        return espeak_SetVoiceByName("en-us") == EE_OK;
    }();
    return ok;
}

} // namespace

QString Pronouncer::ipaToArpabet(const QString& ipa)
{
    QStringList phones;
    qsizetype i = 0;
    while (i < ipa.size()) {
        bool matched = false;
        for (const Symbol& symbol : symbols) {
            const QStringView candidate(symbol.ipa);
            if (QStringView(ipa).mid(i).startsWith(candidate)) {
                phones << QString::fromLatin1(symbol.phones);
                i += candidate.size();
                matched = true;
                break;
            }
        }
        if (!matched)
            ++i; // stress, length, syllabic marks, spaces
    }
    return phones.join(u' ');
}

std::optional<QString> Pronouncer::pronounce(const QString& word)
{
    const QByteArray utf8 = word.toUtf8();
    QString ipa;
    {
        const std::lock_guard lock(espeakMutex);
        if (!initialiseEspeak())
            return std::nullopt;
        const void* text = utf8.constData();
        // Each call returns one clause; a word is one clause.
        while (text) {
            const char* phonemes = espeak_TextToPhonemes(&text, espeakCHARS_UTF8, espeakPHONEMES_IPA);
            if (!phonemes)
                break;
            ipa += QString::fromUtf8(phonemes) + u' ';
        }
    }
    const QString phones = ipaToArpabet(ipa);
    if (phones.isEmpty())
        return std::nullopt;
    return phones;
}
