/*
 * Runs the recognizer from audio to transcript on speech rendered by flite: live chunks, whole
 * files, cancelling, failures, the command-line tool and the release of the model. Set-up renders
 * one command and makes one recognizer for the suite, so a test has to leave that recognizer fit
 * for the next. feed() converts the command to a format and queues it in chunks; reports come back
 * through the handler of a Results object, which the tests wait on before they read it. The
 * release test makes its own recognizer and the dictionary test drives a decoder directly.
 */
#include "FliteSpeech.h"

#include "platform/PocketSphinxRecognizer.h"
#include "platform/SpeechAudio.h"
#include "platform/SpeechDecoder.h"
#include "voice/parse/SpokenCommands.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

using Kind = SpeechRecognizer::Error::Kind;

// Only "Figma wireframes" is in the rendered command; the other two are there as rivals the
// recognizer must not choose.
const QStringList titles{QStringLiteral("Quarterly report"), QStringLiteral("Figma wireframes"),
                         QStringLiteral("Budget review")};

// Rendering is done once and its result kept in statics. A test that needs other settings, such as
// a short release time, makes its own recognizer instead of changing the shared one.
class PocketSphinxRecognizerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Returning here leaves `recognizer` null, which SetUp takes as the sign to skip. An empty
        // `command` is different: the tools are there but rendering failed, and then the tests
        // fail instead of being skipped.
        if (!FliteSpeech::toolsPresent() || !SpeechDecoders::modelPresent(SpeechDecoders::defaultModelFolder()))
            return;
        folder = new QTemporaryDir;
        command = FliteSpeech::synthesize(folder->path(), QStringLiteral("command"), QStringLiteral("slt"),
                                          QStringLiteral("switch to the figma wireframes"));
        recognizer = new PocketSphinxRecognizer({QString(), spokenCommands()});
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir removes the folder with its files, so the recognizer that
        // reads from it goes first. After a skipped set-up both are null, and deleting null does
        // nothing.
        delete recognizer;
        delete folder;
        recognizer = nullptr;
        folder = nullptr;
    }
    void SetUp() override
    {
        if (!recognizer)
            GTEST_SKIP() << "flite, sox or the PocketSphinx model is missing (run scripts/setup)";
        ASSERT_FALSE(command.isEmpty());
    }

    // Queues the whole command as fast as append() takes it, not at the speed of speech, and
    // leaves the recognition open: the caller ends it with endAudio() or cancel(). `results` must
    // outlive the recognition, whose reports go to it. Returns null when the recognition did not
    // start.
    static std::shared_ptr<SpeechRecognizer::LiveRecognition> feed(const AudioFormat& format,
                                                                   FliteSpeech::Results& results)
    {
        auto live = recognizer->startLive(format, titles, results.handler());
        if (live) {
            for (const AudioChunk& chunk : FliteSpeech::chunks(FliteSpeech::convert(command, format), format))
                live->append(chunk);
        }
        return live;
    }

    static inline QTemporaryDir* folder = nullptr;
    static inline QString command;
    static inline PocketSphinxRecognizer* recognizer = nullptr;
};

} // namespace

TEST_F(PocketSphinxRecognizerTest, LiveAudioInTheDevicesFormatGivesChangingPartialsThenOneFinal)
{
    // The formats differ in rate, channels and sample type. The first two have to be resampled,
    // while the last already has the 16 kHz mono that the resampler gives.
    const QList<AudioFormat> formats{
        {48000, 2, AudioFormat::SampleType::Float32},
        {44100, 1, AudioFormat::SampleType::Int16},
        {16000, 1, AudioFormat::SampleType::Int16},
    };
    for (const AudioFormat& format : formats) {
        SCOPED_TRACE(format.sampleRate);
        FliteSpeech::Results results;
        const auto live = feed(format, results);
        ASSERT_TRUE(live);
        // Marks the end of the input only. The final transcript comes later through the handler,
        // so nothing is read from `results` before waitForEnd() returns.
        live->endAudio();
        ASSERT_TRUE(results.waitForEnd());
        ASSERT_FALSE(results.error) << results.error->description.toStdString();
        ASSERT_GE(results.results.size(), 2u);
        // Walks over all results but the last: of four, places 0 to 2 must be partials and place 3
        // the final. The assertion above ensures at least one partial to look at.
        for (size_t i = 0; i + 1 < results.results.size(); ++i) {
            EXPECT_FALSE(results.results[i].isFinal);
            if (i > 0)
                EXPECT_NE(results.results[i].text, results.results[i - 1].text) << "a partial repeated";
        }
        EXPECT_TRUE(results.results.back().isFinal);
        EXPECT_EQ(results.results.back().text, QStringLiteral("switch to the figma wireframes"));
    }
}

TEST_F(PocketSphinxRecognizerTest, CancelEndsOnceAndALaterRecognitionWorks)
{
    FliteSpeech::Results cancelled;
    const auto first = feed({48000, 2, AudioFormat::SampleType::Float32}, cancelled);
    first->cancel();
    first->endAudio(); // too late: nothing more follows
    ASSERT_TRUE(cancelled.waitForEnd());
    ASSERT_TRUE(cancelled.error);
    // A cancelled recognition does not fall silent: it reports its end as an error of this kind,
    // so a waiting caller is released.
    EXPECT_EQ(cancelled.error->kind, Kind::Ended);
    // Partials heard before the cancel are allowed here; a final transcript is not.
    EXPECT_TRUE(std::none_of(cancelled.results.begin(), cancelled.results.end(),
                             [](const auto& result) { return result.isFinal; }));

    FliteSpeech::Results next;
    // The returned handle is dropped right after endAudio(), while audio may still be queued. The
    // recognition has to finish without it.
    feed({16000, 1, AudioFormat::SampleType::Int16}, next)->endAudio();
    ASSERT_TRUE(next.waitForEnd());
    recognizer->waitUntilIdle();
    // `reports` counts results and the ending alike, so three partials and one error give 4 - 3 =
    // 1. It is read only once the recognizer is idle, so that a second ending caused by the late
    // endAudio() would be counted.
    EXPECT_EQ(cancelled.reports - int(cancelled.results.size()), 1);
    ASSERT_FALSE(next.results.empty());
    EXPECT_EQ(next.results.back().text, QStringLiteral("switch to the figma wireframes"));
}

// The user lets go while the worker is still far behind the microphone: what was
// queued for the cancelled recognition is dropped, not decoded before the next job.
TEST_F(PocketSphinxRecognizerTest, ACancelledRecognitionsQueuedAudioIsNotDecoded)
{
    const AudioFormat format{16000, 1, AudioFormat::SampleType::Int16};
    // Converted once beforehand, so that the loop below does nothing but append and the worker
    // falls behind.
    const std::vector<AudioChunk> once = FliteSpeech::chunks(FliteSpeech::convert(command, format), format);
    // Returns how many results came. An uncancelled run includes its final; a cancelled one ends
    // with an error, which is not among the results.
    const auto partialsFor = [&](int repeats, bool cancel) {
        FliteSpeech::Results results;
        const auto live = recognizer->startLive(format, titles, results.handler());
        for (int i = 0; i < repeats; ++i) {
            for (const AudioChunk& chunk : once)
                live->append(chunk);
        }
        if (cancel)
            live->cancel();
        else
            live->endAudio();
        EXPECT_TRUE(results.waitForEnd());
        // The count is taken, and `results` destroyed, only when the worker has nothing left that
        // could still report to it.
        recognizer->waitUntilIdle();
        return results.results.size();
    };
    // Eight commands' audio, cancelled, gives fewer partials than one command decoded.
    const size_t oneCommand = partialsFor(1, false);
    // Decoding the whole queue would give several times the partials of one command. The
    // comparison leaves room for a few that come before the cancel takes effect.
    const size_t cancelledEight = partialsFor(8, true);
    EXPECT_LT(cancelledEight, oneCommand) << cancelledEight << " " << oneCommand;
}

// After a failure the caller starts a new recognition, which must work.
TEST_F(PocketSphinxRecognizerTest, AfterAnErrorANewRecognitionWorks)
{
    FliteSpeech::Results failed;
    const auto broken = recognizer->startLive({16000, 1, AudioFormat::SampleType::Int16}, titles, failed.handler());
    // The recognition starts with a valid format, but a chunk carries its own, and a sample rate
    // of 0 cannot be converted. The error has to arrive from this chunk alone, as endAudio() is
    // never called.
    broken->append(AudioChunk{{0, 1, AudioFormat::SampleType::Int16}, QByteArray(2048, '\0')});
    ASSERT_TRUE(failed.waitForEnd());
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->kind, Kind::Failed);

    // A recognition left open is ended by the next one.
    FliteSpeech::Results abandoned;
    // The handle is held and gets neither endAudio() nor cancel(), so the next startLive() is what
    // ends this recognition.
    const auto open = feed({16000, 1, AudioFormat::SampleType::Int16}, abandoned);
    FliteSpeech::Results next;
    feed({22050, 2, AudioFormat::SampleType::Int16}, next)->endAudio();
    ASSERT_TRUE(next.waitForEnd());
    ASSERT_TRUE(abandoned.waitForEnd());
    EXPECT_EQ(abandoned.error->kind, Kind::Ended);
    ASSERT_FALSE(next.results.empty());
    EXPECT_EQ(next.results.back().text, QStringLiteral("switch to the figma wireframes"));
}

TEST_F(PocketSphinxRecognizerTest, FilesAreRecognisedWholeOrReportAnError)
{
    const QString stereo = folder->filePath(QStringLiteral("stereo.wav"));
    ASSERT_TRUE(FliteSpeech::sox(
        {command, QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"), QStringLiteral("2"), stereo}));
    const QString silence = folder->filePath(QStringLiteral("silence.wav"));
    // With -n sox reads no input file, and "trim 0 1" cuts its endless silence to one second.
    // QProcess::execute waits for sox and returns its exit code.
    ASSERT_EQ(
        QProcess::execute(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"),
                                                  QStringLiteral("-c"), QStringLiteral("1"), silence,
                                                  QStringLiteral("trim"), QStringLiteral("0"), QStringLiteral("1")}),
        0);
    // The name has an audio file's ending, so the failure must come from the content. The missing
    // file further down covers the path that cannot be opened.
    const QString garbage = folder->filePath(QStringLiteral("garbage.m4a"));
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not audio at all");
    file.close();

    // With `text` set the file must give exactly that transcript; without it, no result and an
    // error of `kind`.
    struct Case
    {
        QString path;
        std::optional<QString> text;
        Kind kind = Kind::Failed;
    };
    const QList<Case> cases{
        {stereo, QStringLiteral("switch to the figma wireframes")},
        {silence, std::nullopt, Kind::NoSpeech},
        {garbage, std::nullopt, Kind::Failed},
        {folder->filePath(QStringLiteral("missing.m4a")), std::nullopt, Kind::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        FliteSpeech::Results results;
        recognizer->recognizeFile(c.path, titles, true, results.handler());
        ASSERT_TRUE(results.waitForEnd());
        if (c.text) {
            // Exactly one result: unlike live audio, the file brings no partials before its final.
            ASSERT_EQ(results.results.size(), 1u);
            EXPECT_TRUE(results.results[0].isFinal);
            EXPECT_EQ(results.results[0].text, *c.text);
        } else {
            EXPECT_TRUE(results.results.empty());
            ASSERT_TRUE(results.error);
            EXPECT_EQ(results.error->kind, c.kind);
        }
    }
}

TEST_F(PocketSphinxRecognizerTest, TheToolPrintsTheTranscriptWithTheGivenPhrases)
{
    const QString phrases = folder->filePath(QStringLiteral("phrases.txt"));
    QFile file(phrases);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(titles.join(u'\n').toUtf8());
    // QFile buffers what is written, so the file is closed before another process reads it.
    file.close();
    QProcess tool;
    // TRANSCRIBE_FILE is a macro set by the build that names the tool's program. The phrases file
    // holds one title per line in UTF-8.
    tool.start(QStringLiteral(TRANSCRIBE_FILE), {QStringLiteral("--phrases"), phrases, command});
    // Also false when the program could not be started, so the exit code below is that of a
    // finished run. The limit is two minutes.
    ASSERT_TRUE(tool.waitForFinished(120000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    EXPECT_EQ(tool.readAllStandardOutput().trimmed(), "switch to the figma wireframes");
}

// The model takes tens of megabytes: it is in memory only while recognitions need it.
TEST_F(PocketSphinxRecognizerTest, TheModelIsLoadedByTheFirstRecognitionAndLetGoWhenUnused)
{
    using namespace std::chrono_literals;
    // Release happens on a timer, so this polls every 5 ms and returns as soon as the decoder is
    // gone. The limit counts the sleeps and not the clock: 30 s are 6,000 polls, and a busy
    // machine gets longer.
    const auto released = [](const PocketSphinxRecognizer& recognizer) {
        for (auto waited = 0ms; waited < 30s; waited += 5ms) {
            if (!recognizer.hasDecoder())
                return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    };
    const std::chrono::milliseconds idleRelease = 20ms;
    PocketSphinxRecognizer lazy({QString(), spokenCommands(), idleRelease});
    // Work queued by the constructor would be done by now, so a decoder loaded in the background
    // could not slip past the check. The same holds for the waits after prepare().
    lazy.waitUntilIdle();
    EXPECT_FALSE(lazy.hasDecoder()) << "loaded at construction";
    lazy.prepare(titles);
    lazy.waitUntilIdle();
    EXPECT_FALSE(lazy.hasDecoder()) << "loaded by prepare";

    // Audio that comes while the model loads waits for it; an open utterance keeps
    // the model however long it pauses.
    const AudioFormat format{48000, 2, AudioFormat::SampleType::Float32};
    const std::vector<AudioChunk> chunks = FliteSpeech::chunks(FliteSpeech::convert(command, format), format);
    FliteSpeech::Results live;
    const auto recognition = lazy.startLive(format, titles, live.handler());
    ASSERT_TRUE(recognition);
    const size_t half = chunks.size() / 2;
    for (size_t i = 0; i < half; ++i)
        recognition->append(chunks[i]);
    // Being idle here means that the first half has been worked through while the utterance is
    // still open, which is the pause in question.
    lazy.waitUntilIdle();
    EXPECT_TRUE(lazy.hasDecoder());
    // Asks whether a release is scheduled instead of sleeping past the 20 ms, so the check does
    // not depend on timing.
    EXPECT_FALSE(lazy.releaseTimed()) << "would be let go during an utterance";
    for (size_t i = half; i < chunks.size(); ++i)
        recognition->append(chunks[i]);
    recognition->endAudio();
    ASSERT_TRUE(live.waitForEnd());
    ASSERT_FALSE(live.error) << live.error->description.toStdString();
    EXPECT_EQ(live.results.back().text, QStringLiteral("switch to the figma wireframes"));

    ASSERT_TRUE(released(lazy));
    // The decoder has just been let go, so this differs from the first prepare(): new strings
    // alone must not bring it back.
    lazy.prepare(titles);
    lazy.waitUntilIdle();
    EXPECT_FALSE(lazy.hasDecoder()) << "loaded again by prepare";

    // The next recognition loads it again, biased by the strings as before.
    FliteSpeech::Results file;
    lazy.recognizeFile(command, titles, true, file.handler());
    ASSERT_TRUE(file.waitForEnd());
    ASSERT_EQ(file.results.size(), 1u);
    EXPECT_EQ(file.results[0].text, QStringLiteral("switch to the figma wireframes"));
    EXPECT_TRUE(released(lazy));
}

// Words the dictionary holds but the generic model lacks are heard in a title with
// the dictionary's pronunciations, and still after the phrase model changed.
TEST_F(PocketSphinxRecognizerTest, DictionaryWordsTheGenericModelLacksAreHeardInTitles)
{
    struct Case
    {
        const char* voice;
        const char* said;
    };
    const Case cases[]{
        {"slt", "switch to the philodendron workbook"},
        {"rms", "start working on multiplexer teardown"},
    };
    const QStringList rare{QStringLiteral("Philodendron workbook"), QStringLiteral("Multiplexer teardown")};
    // Uses a decoder without the recognizer around it, so that the strings can be changed at a
    // chosen moment between utterances.
    SpeechDecoders* decoders = SpeechDecoders::load();
    ASSERT_TRUE(decoders);
    const auto decoder = decoders->create(SpeechDecoders::defaultModelFolder(), spokenCommands(), rare);
    ASSERT_TRUE(decoder);
    // The decoder starts with the rare titles. Each round takes them away, first for no strings
    // and then for other titles, and gives them back, so their words must survive leaving the
    // phrase model and returning.
    for (const QStringList& before : {QStringList{}, titles}) {
        ASSERT_TRUE(decoder->useContextualStrings(before));
        ASSERT_TRUE(decoder->useContextualStrings(rare));
        for (const auto& [voice, said] : cases) {
            // The voice's name serves as the file's name too, so the two voices do not overwrite
            // each other; the second round renders the same files again.
            const QString wav = FliteSpeech::synthesize(folder->path(), QLatin1String(voice), QLatin1String(voice),
                                                        QLatin1String(said));
            const auto samples = SpeechAudio::decodeFile(wav);
            ASSERT_TRUE(samples) << said;
            // An utterance is opened, fed and closed in this order, and closing it returns the
            // transcript. The whole file goes in with one process() call.
            ASSERT_TRUE(decoder->startUtterance());
            ASSERT_TRUE(decoder->process(samples->data(), samples->size()));
            EXPECT_EQ(decoder->endUtterance(), QLatin1String(said)) << voice;
        }
    }
}
