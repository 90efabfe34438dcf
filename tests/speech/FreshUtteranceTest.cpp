// What an utterance is heard as does not depend on what was heard before it: the
// recognizer's settings are tuned and checked on sentences heard one after another,
// in whatever order the tests run, and a user's command must not turn on the one
// said before it.
#include "FliteSpeech.h"

#include "platform/SpeechAudio.h"
#include "platform/SpeechDecoder.h"
#include "platform/speech/CommandGrammar.h"
#include "platform/speech/PhraseModel.h"
#include "voice/parse/SpokenCommands.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

namespace {

const QStringList titles{QStringLiteral("Quarterly report"), QStringLiteral("Budget review")};

// Rendered once: the sentences, and a hum and talk heard between them.
class FreshUtteranceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!FliteSpeech::toolsPresent() || !FliteSpeech::espeakPresent()
            || !SpeechDecoders::modelPresent(SpeechDecoders::defaultModelFolder()))
            return;
        folder = new QTemporaryDir;
        const auto pcm = [](const QString& wav) {
            return FliteSpeech::convert(wav, {SpeechAudio::sampleRate, 1, AudioFormat::SampleType::Int16});
        };
        command = pcm(FliteSpeech::synthesize(folder->path(), QStringLiteral("command"), QStringLiteral("rms"),
                                              QStringLiteral("switch to the quarterly report")));
        talk = pcm(FliteSpeech::synthesize(folder->path(), QStringLiteral("talk"), QStringLiteral("slt"),
                                           QStringLiteral("what is the weather like today")));
        hum = pcm(FliteSpeech::synthesizeEspeak(folder->path(), QStringLiteral("hum"), QStringLiteral("en-us+klatt"), 0,
                                                QStringLiteral("hmm")));
    }
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }
    void SetUp() override
    {
        if (!folder || command.isEmpty() || talk.isEmpty() || hum.isEmpty())
            GTEST_SKIP() << "flite, espeak-ng, sox or the PocketSphinx model is missing (run scripts/setup)";
    }

    static inline QTemporaryDir* folder = nullptr;
    static inline QByteArray command;
    static inline QByteArray talk;
    static inline QByteArray hum;
};

const int16_t* samples(const QByteArray& pcm)
{
    return reinterpret_cast<const int16_t*>(pcm.constData());
}

// Each word's first pronunciation in the model's dictionary.
QHash<QString, QString> dictionary()
{
    QHash<QString, QString> words;
    QFile file(QDir(SpeechDecoders::defaultModelFolder()).filePath(QStringLiteral("cmudict-en-us.dict")));
    if (!file.open(QIODevice::ReadOnly))
        return words;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        const qsizetype blank = line.indexOf(u' ');
        if (blank > 0 && !line.left(blank).contains(u'('))
            words.insert(line.left(blank), line.mid(blank + 1));
    }
    return words;
}

std::optional<CommandGrammar::Hypothesis> heardByGrammar(CommandGrammar& grammar, const QByteArray& pcm)
{
    grammar.startUtterance();
    grammar.process(samples(pcm), size_t(pcm.size()) / 2);
    return grammar.endUtterance().get();
}

} // namespace

// The grammar's decoder gives the command the same words and the very same score
// heard first, after talk and after a hum, and again after itself.
TEST_F(FreshUtteranceTest, TheGrammarScoresTheSameAudioTheSameWhateverCameBefore)
{
    const QByteArray model = QDir(SpeechDecoders::defaultModelFolder()).filePath(QStringLiteral("en-us")).toLocal8Bit();
    const std::unique_ptr<CommandGrammar> grammar = CommandGrammar::create(model);
    const QHash<QString, QString> words = dictionary();
    grammar->use(PhraseModel::Corpus(spokenCommands(), titles), [&](const QString& word) { return words.value(word); });

    const std::optional<CommandGrammar::Hypothesis> first = heardByGrammar(*grammar, command);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text, QStringLiteral("switch to the quarterly report"));
    for (const QByteArray* before : {&talk, &hum, &command}) {
        heardByGrammar(*grammar, *before);
        const std::optional<CommandGrammar::Hypothesis> again = heardByGrammar(*grammar, command);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->text, first->text);
        EXPECT_EQ(again->score, first->score);
    }
}

// The recognizer as the app has it hears each sentence the same alone, after the
// others and after itself.
TEST_F(FreshUtteranceTest, TheRecognizerHearsTheSameAudioTheSameWhateverCameBefore)
{
    std::unique_ptr<SpeechDecoder> decoder =
        SpeechDecoders::load()->create(SpeechDecoders::defaultModelFolder(), spokenCommands(), titles);
    ASSERT_TRUE(decoder);
    const auto heard = [&](const QByteArray& pcm) {
        if (!decoder->startUtterance() || !decoder->process(samples(pcm), size_t(pcm.size()) / 2))
            return QStringLiteral("(not decoded)");
        return decoder->endUtterance().value_or(QStringLiteral("(failed)"));
    };
    const QList<const QByteArray*> order{&command, &talk, &hum, &command, &hum, &talk, &talk, &command};
    QHash<const QByteArray*, QString> firstHeard;
    for (const QByteArray* pcm : order) {
        const QString text = heard(*pcm);
        const auto first = firstHeard.constFind(pcm);
        if (first == firstHeard.constEnd())
            firstHeard.insert(pcm, text);
        else
            EXPECT_EQ(text, *first);
    }
    EXPECT_EQ(firstHeard.value(&command), QStringLiteral("switch to the quarterly report"));
}
