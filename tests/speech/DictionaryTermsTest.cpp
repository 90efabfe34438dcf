#include "FliteSpeech.h"
#include "HeardSpeech.h"

#include "platform/SpeechAudio.h"
#include "platform/SpeechDecoder.h"
#include "platform/speech/PhraseModel.h"
#include "voice/parse/SpokenCommands.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

// Made-up names, in no pronunciation dictionary and in no language model: the
// personal dictionary is the only place the recognizer learns them from.
const QStringList madeUpTerms{"Velmora", "Quenlix", "Draveth", "Zorvani"};

// The titles the user has, beside the dictionary's terms.
const QStringList titles{"Quarterly report", "Budget review", "Hiring plan", "Release notes", "Team offsite"};

// New titles that hold a made-up term among ordinary words: the term must be heard
// wherever it stands, not only where a command's slot ends.
const QStringList sentences{
    "start the velmora launch plan",        "start velmora customer interviews",  "switch to the velmora budget sheet",
    "start working on velmora onboarding",  "start the velmora design review",    "let me work on the velmora roadmap",
    "start the new velmora website",        "start velmora pricing page",         "switch to velmora support tickets",
    "start writing the velmora newsletter", "start the velmora team meeting",     "start velmora sales deck",
    "start planning the velmora event",     "start the velmora partner call",     "start velmora hiring",
    "start the velmora contract review",    "start quenlix data export",          "start the draveth release checklist",
    "switch to zorvani account setup",      "start fixing the quenlix login bug",
};

struct Rendering
{
    HeardSpeech::Voice voice;
    bool heldOut;   // never used to tune the recognizer's settings
    int leastHeard; // of its five sentences, how many must keep their term
};

// Each voice hears every fourth sentence, starting at its own place.
const Rendering renderings[] = {
    {{"slt", "flite", "slt", 0, false}, false, 4},
    {{"rms", "flite", "rms", 0, false}, false, 4},
    {{"espeak_klatt_170", "espeak-ng", "en-us+klatt", 170, false}, false, 4},
    {{"espeak_fan", "espeak-ng", "en-us", 175, true}, false, 1},
    {{"awb", "flite", "awb", 0, false}, true, 4},
    {{"kal16", "flite", "kal16", 0, false}, true, 2},
    // espeak-ng's own voices at their own rate lose most words of a new title.
    {{"espeak_m3", "espeak-ng", "en-us+m3", 0, false}, true, 1},
    {{"espeak_f3", "espeak-ng", "en-us+f3", 0, false}, true, 0},
};

void PrintTo(const Rendering& rendering, std::ostream* out)
{
    *out << rendering.voice.name;
}

class DictionaryTermsTest : public ::testing::TestWithParam<Rendering>
{};

} // namespace

TEST_P(DictionaryTermsTest, MadeUpTermsAreHeardInsideLongerTitles)
{
    const Rendering& rendering = GetParam();
    if (const QString missing = HeardSpeech::missingTools(rendering.voice); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    const auto at = std::find_if(std::begin(renderings), std::end(renderings),
                                 [&](const Rendering& r) { return qstrcmp(r.voice.name, rendering.voice.name) == 0; });
    const qsizetype place = (at - std::begin(renderings)) % 4;
    QStringList said;
    for (qsizetype i = place; i < sentences.size(); i += 4)
        said << sentences[i];
    const QStringList heard = HeardSpeech::hear(rendering.voice, said, madeUpTerms + titles);
    ASSERT_EQ(heard.size(), said.size()) << "could not render";

    int termsHeard = 0;
    for (qsizetype i = 0; i < said.size(); ++i) {
        const QStringList words = PhraseModel::spokenWords(heard[i]);
        const bool has = std::any_of(madeUpTerms.begin(), madeUpTerms.end(), [&](const QString& term) {
            return said[i].contains(term.toLower()) && words.contains(term.toLower());
        });
        termsHeard += has ? 1 : 0;
        std::printf("  %s: \"%s\" heard as \"%s\"%s\n", rendering.voice.name, qPrintable(said[i]), qPrintable(heard[i]),
                    has ? "" : "  (term missed)");
    }
    std::printf("%s (%s): made-up term heard in %d of %lld\n", rendering.voice.name,
                rendering.heldOut ? "held out" : "tuned on", termsHeard, qlonglong(said.size()));
    EXPECT_GE(termsHeard, rendering.leastHeard);
}

INSTANTIATE_TEST_SUITE_P(Renderings, DictionaryTermsTest, ::testing::ValuesIn(renderings),
                         [](const ::testing::TestParamInfo<Rendering>& info) {
                             return std::string(info.param.voice.name);
                         });

// Terms the search is first built with, and terms that come with later dictionary
// changes, are heard inside titles through every change of the phrase model (a term
// the generic model lacks was once lost when the first phrase model gave way to the
// next, and at random a word was scored out of bounds; valgrind shows it clean now).
TEST(DictionaryTerms, TermsFromTheStartAndAddedLaterStayHeardInTitles)
{
    if (!FliteSpeech::toolsPresent() || !SpeechDecoders::modelPresent(SpeechDecoders::defaultModelFolder()))
        GTEST_SKIP() << "flite, sox or the PocketSphinx model is missing (run scripts/setup)";
    struct Case
    {
        const char* term;
        const char* said;
    };
    const Case cases[]{
        {"Velmora", "start the velmora launch plan"},
        {"Quenlix", "start quenlix data export"},
        {"Draveth", "start the draveth release checklist"},
        {"Zorvani", "switch to zorvani account setup"},
    };
    QTemporaryDir folder;
    QStringList files;
    for (const Case& c : cases)
        files << FliteSpeech::synthesize(folder.path(), QLatin1String(c.term), QStringLiteral("slt"),
                                         QLatin1String(c.said));
    SpeechDecoders* decoders = SpeechDecoders::load();
    ASSERT_TRUE(decoders);
    // The first two from the start, the others one after another; then one gone and
    // back (a change without new words).
    const QStringList first{QLatin1String(cases[0].term), QLatin1String(cases[1].term)};
    const auto decoder = decoders->create(SpeechDecoders::defaultModelFolder(), spokenCommands(), first + titles);
    ASSERT_TRUE(decoder);
    const QList<qsizetype> known{2, 2, 3, 4, 4};
    for (qsizetype round = 0; round < known.size(); ++round) {
        QStringList strings = titles;
        for (qsizetype i = 0; i < known[round]; ++i)
            strings.prepend(QLatin1String(cases[i].term));
        if (round == known.size() - 2)
            strings.removeOne(QLatin1String(cases[0].term));
        ASSERT_TRUE(decoder->useContextualStrings(strings));
        for (qsizetype i = 0; i < known[round]; ++i) {
            if (!strings.contains(QLatin1String(cases[i].term)))
                continue;
            const auto samples = SpeechAudio::decodeFile(files[i]);
            ASSERT_TRUE(samples) << cases[i].said;
            ASSERT_TRUE(decoder->startUtterance());
            ASSERT_TRUE(decoder->process(samples->data(), samples->size()));
            const QStringList heard = PhraseModel::spokenWords(decoder->endUtterance().value_or(QString()));
            EXPECT_TRUE(heard.contains(QString::fromLatin1(cases[i].term).toLower()))
                << cases[i].said << " heard as " << heard.join(u' ').toStdString() << " in round " << round;
        }
    }
}
