#include "FliteSpeech.h"

#include "platform/speech/PhraseModel.h"
#include "platform/SpeechDecoder.h"
#include "platform/PocketSphinxRecognizer.h"
#include "voice/parse/SpokenCommands.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <ostream>

namespace {

// Task titles and dictionary terms as the app would pass them; several words are
// missing from the pronunciation dictionary (figma, wireframes, onboarding,
// terraform, postgres, webhook, zendesk, changelog, offsite, kotlin, grafana,
// kubernetes). Words that flite itself says wrongly ("retries" as "re-trees") make
// no fair fixture.
const QStringList contextualStrings{
    "Kotlin",          "Quarterly report", "Figma wireframes", "Budget review",     "Customer onboarding",
    "Terraform refactor", "Postgres migration", "Webhook alerts", "Hiring plan",   "Release notes",
    "Zendesk tickets", "Marketing website", "Security audit",   "Changelog cleanup", "Team offsite",
    "Grafana dashboards", "Kubernetes upgrade",
};

const QStringList commands{
    "start working on the quarterly report", "switch to the figma wireframes",
    "done with the budget review",           "start customer onboarding",
    "go back to the terraform refactor",     "stop working on the postgres migration",
    "switch to webhook alerts",             "let me work on the hiring plan",
    "finish the release notes",              "resume zendesk tickets",
    "start the marketing website",           "back to the security audit",
    "done with the changelog cleanup",       "switch to the team offsite",
    "start working on the budget review",    "go back to the quarterly report",
    "let me switch to customer onboarding",  "complete the figma wireframes",
    "start the postgres migration",          "i want to work on the webhook alerts",
    "continue the hiring plan",              "mark the release notes as done",
    "switch back to zendesk tickets",        "open the marketing website",
    "get back to the terraform refactor",    "start working on the security audit",
    "finished with the team offsite",        "return to the changelog cleanup",
    "stop the timer",                        "take a break",
    "switch to the previous task",           "start a new task",
    "move to the budget review",             "working on the quarterly report",
    "switch to the grafana dashboards",      "start working on the kubernetes upgrade",
    "back to grafana dashboards",            "done with the kubernetes upgrade",
    "switch to task three",                  "resume the last task",
    "go back to the previous task",
};

// Open speech: the phrase model must not pull it onto a task.
const QStringList outOfDomain{
    "what is the weather like today",
    "my sister bought a new bicycle last week",
    "please remind me to call the dentist",
};

int wordErrors(const QStringList& reference, const QStringList& hypothesis)
{
    std::vector<int> row(size_t(hypothesis.size()) + 1);
    for (size_t j = 0; j < row.size(); ++j)
        row[j] = int(j);
    for (qsizetype i = 1; i <= reference.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= hypothesis.size(); ++j) {
            const int substitution = diagonal + (reference[i - 1] == hypothesis[j - 1] ? 0 : 1);
            diagonal = row[size_t(j)];
            row[size_t(j)] = std::min({row[size_t(j)] + 1, row[size_t(j - 1)] + 1, substitution});
        }
    }
    return row.back();
}

// Decodes every file in order on the recognizer's own thread.
QStringList transcribeAll(PocketSphinxRecognizer& recognizer, const QStringList& files, const QStringList& strings)
{
    QStringList transcripts;
    for (const QString& file : files) {
        FliteSpeech::Results results;
        recognizer.recognizeFile(file, strings, true, results.handler());
        results.waitForEnd();
        transcripts << (results.results.empty() ? QString() : results.results.back().text);
    }
    return transcripts;
}

// Commands said alone, which the open model alone turned into other words ("done"
// as "dylan", "pause" as "boris"): each must be heard as said, in every voice.
const QStringList bareCommands{"stop", "done", "pause"};

// One way of saying every sentence.
struct Rendering
{
    const char* name;
    const char* engine; // "flite" or "espeak-ng"
    const char* voice;
    int wordsPerMinute; // espeak-ng only
    bool fan;           // a laptop fan's hiss 20 dB under the speech
};

// The word accuracy every rendering must reach.
constexpr double accuracyFloor = 0.90;

// espeak-ng's plain voice is too buzzy for the acoustic model (about 82 % at any
// rate); its Klatt source sounds like a voice, and so does the plain one under a
// fan's hiss. The recognizer's settings (the grammar's margin, the language
// weight) were tuned on the first six; the others are heard as they come.
const Rendering renderings[] = {
    {"slt", "flite", "slt", 0, false},
    {"rms", "flite", "rms", 0, false},
    {"awb", "flite", "awb", 0, false},
    {"espeak_klatt_170", "espeak-ng", "en-us+klatt", 170, false},
    {"espeak_klatt_200", "espeak-ng", "en-us+klatt", 200, false},
    {"espeak_fan", "espeak-ng", "en-us", 175, true},
    // Not tuned on.
    {"kal16", "flite", "kal16", 0, false},
    {"slt_fan", "flite", "slt", 0, true},
    {"awb_fan", "flite", "awb", 0, true},
    {"rms_fan", "flite", "rms", 0, true},
    {"espeak_klatt2_175", "espeak-ng", "en-us+klatt2", 175, false},
    {"espeak_klatt4_150", "espeak-ng", "en-us+klatt4", 150, false},
    {"espeak_klatt3_fan", "espeak-ng", "en-us+klatt3", 175, true},
    {"espeak_f2_fan", "espeak-ng", "en-us+f2", 175, true},
};

void PrintTo(const Rendering& rendering, std::ostream* out)
{
    *out << rendering.name;
}

class SpeechAccuracyTest : public ::testing::TestWithParam<Rendering>
{
};

} // namespace

TEST_P(SpeechAccuracyTest, ContextualStringsBringCommandsNearlyWordForWord)
{
    const Rendering& rendering = GetParam();
    const bool espeak = QLatin1String(rendering.engine) == QLatin1String("espeak-ng");
    if (!(espeak ? FliteSpeech::espeakPresent() : FliteSpeech::toolsPresent())
        || !SpeechDecoders::modelPresent(SpeechDecoders::defaultModelFolder()))
        GTEST_SKIP() << rendering.engine << ", sox or the PocketSphinx model is missing (run scripts/setup)";
    const QString voice = QString::fromLatin1(rendering.voice);
    QTemporaryDir folder;
    QStringList files;
    const QStringList sentences = commands + outOfDomain + bareCommands;
    for (qsizetype i = 0; i < sentences.size(); ++i) {
        const QString name = QString::number(i);
        QString file = espeak ? FliteSpeech::synthesizeEspeak(folder.path(), name, voice, rendering.wordsPerMinute, sentences[i])
                              : FliteSpeech::synthesize(folder.path(), name, voice, sentences[i]);
        if (rendering.fan && !file.isEmpty())
            file = FliteSpeech::withFanNoise(file, 20);
        ASSERT_FALSE(file.isEmpty()) << sentences[i].toStdString();
        files << file;
    }

    // Two decoders side by side: with the strings, and with the commands alone.
    PocketSphinxRecognizer biased({QString(), spokenCommands()});
    PocketSphinxRecognizer plain({QString(), spokenCommands()});
    auto withStrings = std::async(std::launch::async, [&] { return transcribeAll(biased, files, contextualStrings); });
    const QStringList without = transcribeAll(plain, files, {});
    const QStringList with = withStrings.get();

    int errorsWith = 0, errorsWithout = 0, words = 0;
    for (qsizetype i = 0; i < commands.size(); ++i) {
        const QStringList reference = PhraseModel::spokenWords(commands[i]);
        const int errors = wordErrors(reference, PhraseModel::spokenWords(with[i]));
        errorsWith += errors;
        errorsWithout += wordErrors(reference, PhraseModel::spokenWords(without[i]));
        words += int(reference.size());
        if (errors > 0)
            std::printf("  %s: \"%s\" heard as \"%s\"\n", rendering.name, qPrintable(commands[i]), qPrintable(with[i]));
    }
    const double accuracyWith = 1.0 - double(errorsWith) / words;
    const double accuracyWithout = 1.0 - double(errorsWithout) / words;
    std::printf("%s: word accuracy %.1f %% with contextual strings, %.1f %% without (%d words)\n", rendering.name,
                100 * accuracyWith, 100 * accuracyWithout, words);
    EXPECT_GE(accuracyWith, accuracyFloor);

    for (qsizetype i = 0; i < outOfDomain.size(); ++i) {
        const QString heard = with[commands.size() + i];
        std::printf("  %s: open speech \"%s\" heard as \"%s\"\n", rendering.name, qPrintable(outOfDomain[i]),
                    qPrintable(heard));
        for (const QString& title : contextualStrings) {
            const QString spoken = PhraseModel::spokenWords(title).join(u' ');
            EXPECT_FALSE((u' ' + heard + u' ').contains(u' ' + spoken + u' '))
                << "open speech became a task: " << heard.toStdString();
        }
    }

    for (qsizetype i = 0; i < bareCommands.size(); ++i) {
        const QString heard = with[commands.size() + outOfDomain.size() + i];
        std::printf("  %s: \"%s\" alone heard as \"%s\"\n", rendering.name, qPrintable(bareCommands[i]), qPrintable(heard));
        EXPECT_EQ(heard, bareCommands[i]) << rendering.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Renderings, SpeechAccuracyTest, ::testing::ValuesIn(renderings),
                         [](const ::testing::TestParamInfo<Rendering>& info) { return std::string(info.param.name); });
