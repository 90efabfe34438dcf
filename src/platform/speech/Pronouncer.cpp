/*
 * Turns a word into space-separated ARPAbet strings by two routes: espeak-ng's IPA matched against
 * one table, and the word's own letters matched against another. pronunciations() drives both,
 * drops repeated results and keeps the answers in a process-wide cache. One mutex covers that
 * cache and espeak-ng's global state, including its current voice, so the voice set for one caller
 * cannot change under another. ipaToArpabet() and asWritten() read only constant tables and their
 * argument, and need no lock. Both scans take the first table entry that matches, so the order of
 * entries decides the result.
 */
#include "platform/speech/Pronouncer.h"

#include <espeak-ng/speak_lib.h>

#include <QStringList>

#include <algorithm>
#include <array>
#include <mutex>

namespace {

// Written symbols (IPA, or letters) and the phones they stand for.
struct Symbol
{
    const char16_t* text;
    // One or more phones separated by spaces, in plain ASCII, so that joined entries form one
    // uniform phone string.
    const char* phones;
};

// Longer symbols first: a diphthong or an r-coloured vowel wins over its parts.
const std::array symbols{
    Symbol{u"aɪɚ", "AY ER"}, Symbol{u"aʊɚ", "AW ER"}, Symbol{u"oːɹ", "AO R"}, Symbol{u"ɔːɹ", "AO R"},
    Symbol{u"ɑːɹ", "AA R"},  Symbol{u"aɪ", "AY"},     Symbol{u"aʊ", "AW"},    Symbol{u"eɪ", "EY"},
    Symbol{u"oʊ", "OW"},     Symbol{u"ɔɪ", "OY"},     Symbol{u"tʃ", "CH"},    Symbol{u"dʒ", "JH"},
    Symbol{u"ɛɹ", "EH R"},   Symbol{u"ɪɹ", "IH R"},   Symbol{u"ʊɹ", "UH R"},  Symbol{u"iə", "IY AH"},
    Symbol{u"əʊ", "OW"},     Symbol{u"ɔə", "AO"},     Symbol{u"eə", "EH"},    Symbol{u"ɪə", "IH"},
    Symbol{u"ʊə", "UH"},     Symbol{u"ɑː", "AA"},     Symbol{u"ɜː", "ER"},    Symbol{u"ɔː", "AO"},
    Symbol{u"oː", "OW"},     Symbol{u"iː", "IY"},     Symbol{u"uː", "UW"},    Symbol{u"ɑ", "AA"},
    Symbol{u"ɒ", "AA"},      Symbol{u"æ", "AE"},      Symbol{u"ʌ", "AH"},     Symbol{u"ə", "AH"},
    Symbol{u"ɐ", "AH"},      Symbol{u"ɚ", "ER"},      Symbol{u"ɜ", "ER"},     Symbol{u"ɔ", "AO"},
    Symbol{u"o", "OW"},      Symbol{u"ɛ", "EH"},      Symbol{u"e", "EH"},     Symbol{u"ɪ", "IH"},
    Symbol{u"ᵻ", "IH"},      Symbol{u"i", "IY"},      Symbol{u"ʊ", "UH"},     Symbol{u"u", "UW"},
    Symbol{u"ʉ", "UW"},      Symbol{u"a", "AA"},      Symbol{u"b", "B"},      Symbol{u"d", "D"},
    Symbol{u"f", "F"},       Symbol{u"ɡ", "G"},       Symbol{u"g", "G"},      Symbol{u"h", "HH"},
    Symbol{u"j", "Y"},       Symbol{u"k", "K"},       Symbol{u"x", "K"},      Symbol{u"l", "L"},
    Symbol{u"ɫ", "L"},       Symbol{u"m", "M"},       Symbol{u"n", "N"},      Symbol{u"ŋ", "NG"},
    Symbol{u"p", "P"},       Symbol{u"ɹ", "R"},       Symbol{u"r", "R"},      Symbol{u"s", "S"},
    Symbol{u"ʃ", "SH"},      Symbol{u"t", "T"},       Symbol{u"ɾ", "T"},      Symbol{u"θ", "TH"},
    Symbol{u"ð", "DH"},      Symbol{u"v", "V"},       Symbol{u"w", "W"},      Symbol{u"z", "Z"},
    Symbol{u"ʒ", "ZH"},
};

// Read as written: letter groups first, then single letters (c, x and y by context).
const std::array spellings{
    Symbol{u"tch", "CH"}, Symbol{u"sch", "SH"}, Symbol{u"ch", "CH"}, Symbol{u"sh", "SH"},  Symbol{u"th", "TH"},
    Symbol{u"ph", "F"},   Symbol{u"ck", "K"},   Symbol{u"ng", "NG"}, Symbol{u"qu", "K W"}, Symbol{u"wh", "W"},
    Symbol{u"ee", "IY"},  Symbol{u"ea", "IY"},  Symbol{u"oo", "UW"}, Symbol{u"ai", "EY"},  Symbol{u"ay", "EY"},
    Symbol{u"ei", "EY"},  Symbol{u"ey", "EY"},  Symbol{u"ou", "AW"}, Symbol{u"ow", "OW"},  Symbol{u"au", "AO"},
    Symbol{u"aw", "AO"},  Symbol{u"oi", "OY"},  Symbol{u"oy", "OY"}, Symbol{u"ie", "IY"},  Symbol{u"a", "AA"},
    Symbol{u"b", "B"},    Symbol{u"c", "K"},    Symbol{u"d", "D"},   Symbol{u"e", "EH"},   Symbol{u"f", "F"},
    Symbol{u"g", "G"},    Symbol{u"h", "HH"},   Symbol{u"i", "IY"},  Symbol{u"j", "JH"},   Symbol{u"k", "K"},
    Symbol{u"l", "L"},    Symbol{u"m", "M"},    Symbol{u"n", "N"},   Symbol{u"o", "OW"},   Symbol{u"p", "P"},
    Symbol{u"q", "K"},    Symbol{u"r", "R"},    Symbol{u"s", "S"},   Symbol{u"t", "T"},    Symbol{u"u", "UW"},
    Symbol{u"ʉ", "UW"},   Symbol{u"v", "V"},    Symbol{u"w", "W"},   Symbol{u"x", "K S"},  Symbol{u"y", "IY"},
    Symbol{u"z", "Z"},
};

// The accents espeak-ng is asked in: US (the one the model was trained on), British
// (espeak-ng's plain "en"; it has no voice named "en-gb") and Caribbean.
const std::array accents{"en-us", "en", "en-029"};

std::mutex espeakMutex;
// Keyed by the word exactly as passed in, so two capitalisations are two entries. An empty list is
// an answer too: the word was tried and nothing came of it.
QHash<QString, QStringList> known; // by word, under espeakMutex

// Expects lower case. A null QChar, which stands for "no next letter" in asWritten(), counts as no
// vowel.
bool isVowel(QChar letter)
{
    return QStringView(u"aeiouy").contains(letter);
}

bool initialiseEspeak()
{
    // The static runs the initialisation once and keeps its result, so a failure is not retried. A
    // negative return is an error, otherwise it is the sample rate. Without
    // espeakINITIALIZE_DONT_EXIT the library would end the process when its data is missing.
    static const bool ok = espeak_Initialize(AUDIO_OUTPUT_RETRIEVAL, 0, nullptr, espeakINITIALIZE_DONT_EXIT) >= 0;
    return ok;
}

// The word's IPA in the voice set last; the caller holds espeakMutex.
QString espeakIpa(const QString& word)
{
    // Must outlive the loop, since text points into this buffer.
    const QByteArray utf8 = word.toUtf8();
    QString ipa;
    const void* text = utf8.constData();
    // Each call returns one clause; a word is one clause.
    while (text) {
        // Moves text on to the next clause, and sets it to null after the last one, which ends the
        // loop.
        const char* phonemes = espeak_TextToPhonemes(&text, espeakCHARS_UTF8, espeakPHONEMES_IPA);
        if (!phonemes)
            break;
        // The phonemes lie in a buffer of espeak-ng's own, so they are copied before the next
        // call. The space keeps symbols of two clauses from being matched as one.
        ipa += QString::fromUtf8(phonemes) + u' ';
    }
    return ipa;
}

// Keeps the order of first insertion, which is what puts the US pronunciation ahead of the others.
void addDistinct(QStringList& list, const QString& phones)
{
    if (!phones.isEmpty() && !list.contains(phones))
        list << phones;
}

} // namespace

QString Pronouncer::ipaToArpabet(const QString& ipa)
{
    QStringList phones;
    qsizetype i = 0;
    while (i < ipa.size()) {
        bool matched = false;
        // The first hit wins: "oːɹ" gives "AO R" at once, where its parts "oː" and "ɹ" would give
        // "OW R".
        for (const Symbol& symbol : symbols) {
            const QStringView candidate(symbol.text);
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

QString Pronouncer::asWritten(const QString& word)
{
    const QString letters = word.toLower();
    // Besides rejecting other scripts, digits and hyphens, this check guarantees that the table
    // search below finds an entry, as each letter from a to z has one.
    if (letters.isEmpty()
        || !std::all_of(letters.begin(), letters.end(), [](QChar c) { return c >= u'a' && c <= u'z'; }))
        return {};
    QStringList phones;
    qsizetype i = 0;
    while (i < letters.size()) {
        const QChar letter = letters[i];
        const QChar next = i + 1 < letters.size() ? letters[i + 1] : QChar();
        // "anna" gives "AA N AA". Doubled vowels pass through, because "ee" and "oo" are groups
        // with a sound of their own.
        if (i > 0 && letter == letters[i - 1] && !isVowel(letter)) {
            ++i; // a doubled consonant is said once
            continue;
        }
        // "kate" gives "K AA T". The i > 1 condition keeps the only vowel of a two-letter word:
        // "me" gives "M EH".
        if (letter == u'e' && i == letters.size() - 1 && i > 1 && !isVowel(letters[i - 1]))
            break; // a final e after a consonant is silent
        const auto spelling = std::find_if(spellings.begin(), spellings.end(), [&](const Symbol& candidate) {
            return QStringView(letters).mid(i).startsWith(QStringView(candidate.text));
        });
        const qsizetype length = QStringView(spelling->text).size(); // every letter has one
        // The context rules apply only to a letter matched alone; in "ch" the table's phone
        // stands. "cisco" gives "S IY S K OW": the first c comes before i, the second before o.
        // Likewise x is Z only at the start of a word, and y is the consonant Y only there and
        // before a vowel.
        if (length == 1 && letter == u'c')
            phones << QString::fromLatin1(QStringView(u"eiy").contains(next) ? "S" : "K");
        else if (length == 1 && letter == u'x')
            phones << QString::fromLatin1(i == 0 ? "Z" : "K S");
        else if (length == 1 && letter == u'y')
            phones << QString::fromLatin1(i == 0 && isVowel(next) ? "Y" : "IY");
        else
            phones << QString::fromLatin1(spelling->phones);
        i += length;
    }
    return phones.join(u' ');
}

QHash<QString, QStringList> Pronouncer::pronunciations(const QStringList& words)
{
    // Held for the whole call, so a caller asking only for cached words also waits while another
    // works out new ones.
    const std::lock_guard lock(espeakMutex);
    QStringList fresh;
    for (const QString& word : words) {
        // The second test drops repeats within the request. When nothing is left, espeak-ng is not
        // touched at all.
        if (!known.contains(word) && !fresh.contains(word))
            fresh << word;
    }
    if (!fresh.isEmpty()) {
        QHash<QString, QStringList> found;
        // One voice at a time over every new word: changing voices is the slow part.
        for (const char* accent : accents) {
            // An accent that cannot be set is passed over. If none can, the words still get their
            // reading as written.
            if (!initialiseEspeak() || espeak_SetVoiceByName(accent) != EE_OK)
                continue;
            for (const QString& word : std::as_const(fresh))
                addDistinct(found[word], ipaToArpabet(espeakIpa(word)));
        }
        for (const QString& word : std::as_const(fresh)) {
            // Added after all accents, so it comes last, and not at all when an accent already
            // gave the same phones.
            addDistinct(found[word], asWritten(word));
            // Stored even when empty, so a word without a pronunciation is not tried again in this
            // process.
            known.insert(word, found.value(word));
        }
    }
    QHash<QString, QStringList> result;
    for (const QString& word : words) {
        // Each requested word is in the cache by now, so the lookup finds an entry and adds none.
        if (const QStringList& phones = known[word]; !phones.isEmpty())
            result.insert(word, phones);
    }
    return result;
}
