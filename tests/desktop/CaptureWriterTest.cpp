/*
 * Records generated tones through the capture writer into real files, then opens them with
 * FFmpeg's demuxer and decoder, so the checks rest on what a reader finds and not on the writer's
 * own account. The usual path is to start a recording, feed it chunks, finalise it and only then
 * decode it. Other tests cover a finalise that races the audio thread, the permissions and names
 * of files, a linked folder, and the sweep of leftovers. Each test gets its own temporary root, so
 * no files are shared between them.
 */
#include "platform/desktop/FfmpegCaptureWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <sys/stat.h>
#include <sys/time.h>

#include <atomic>
#include <cmath>

namespace {

// A sine tone in `format`, `frames` long, starting at frame `from`.
AudioChunk tone(const AudioFormat& format, qint64 from, qint64 frames)
{
    AudioChunk chunk{format, {}};
    chunk.pcm.resize(frames * format.bytesPerFrame());
    for (qint64 i = 0; i < frames; ++i) {
        // The phase counts from the start of the whole recording, not of the chunk, so consecutive
        // chunks join without a jump in the wave.
        const double v = 0.4 * std::sin(2 * M_PI * 440.0 * double(from + i) / format.sampleRate);
        for (int c = 0; c < format.channelCount; ++c) {
            // Samples are interleaved: in stereo, channel 1 of frame 3 is at index 3 * 2 + 1 = 7.
            const qint64 at = i * format.channelCount + c;
            if (format.sampleType == AudioFormat::SampleType::Int16)
                reinterpret_cast<qint16*>(chunk.pcm.data())[at] = qint16(v * 32767);
            else
                reinterpret_cast<float*>(chunk.pcm.data())[at] = float(v);
        }
    }
    return chunk;
}

// Feeds `seconds` of tone in the input's 1024-frame chunks (the last one shorter).
qint64 feed(CaptureRecording& recording, const AudioFormat& format, double seconds)
{
    // Rounded, since a product such as 1.01 * 48000 may land just below the whole number and lose
    // a frame when cut. Those 48480 frames go in as 47 full chunks and a last one of 352.
    const qint64 total = qint64(std::llround(seconds * format.sampleRate));
    for (qint64 at = 0; at < total; at += AudioInput::chunkFrames)
        EXPECT_TRUE(recording.append(tone(format, at, std::min<qint64>(AudioInput::chunkFrames, total - at))));
    return total;
}

// The negative durations and zero counts remain when the file cannot be read, so a broken file
// fails the comparisons of its caller.
struct Decoded
{
    int sampleRate = 0;
    int channels = 0;
    double containerSeconds = -1;
    double decodedSeconds = -1;
};

// What a reader of the file finds: the container's duration and the audio it decodes to.
Decoded decode(const QString& path)
{
    Decoded out;
    AVFormatContext* ctx = nullptr;
    // A failed open frees the context itself, so there is nothing to close on this return.
    if (avformat_open_input(&ctx, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return out;
    if (avformat_find_stream_info(ctx, nullptr) >= 0 && ctx->nb_streams == 1) {
        AVStream* stream = ctx->streams[0];
        out.sampleRate = stream->codecpar->sample_rate;
        out.channels = stream->codecpar->ch_layout.nb_channels;
        // The container counts in units of AV_TIME_BASE, so 2500000 becomes 2.5 s; an unknown
        // duration stays at -1.
        if (ctx->duration != AV_NOPTS_VALUE)
            out.containerSeconds = double(ctx->duration) / AV_TIME_BASE;
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        AVCodecContext* dec = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(dec, stream->codecpar);
        if (avcodec_open2(dec, codec, nullptr) >= 0) {
            AVPacket* packet = av_packet_alloc();
            AVFrame* frame = av_frame_alloc();
            qint64 samples = 0;
            // One packet may yield no frame or several, so frames are taken until the decoder
            // reports that it needs more input or has ended.
            auto drain = [&] {
                while (avcodec_receive_frame(dec, frame) >= 0)
                    samples += frame->nb_samples;
            };
            while (av_read_frame(ctx, packet) >= 0) {
                avcodec_send_packet(dec, packet);
                av_packet_unref(packet);
                drain();
            }
            // A null packet tells the decoder that the input is over, and it releases the frames
            // it still holds. Without this the end of the recording would be missing from the
            // count.
            avcodec_send_packet(dec, nullptr);
            drain();
            // The samples of a frame are counted per channel, so the rate alone turns them into
            // seconds.
            out.decodedSeconds = double(samples) / out.sampleRate;
            av_frame_free(&frame);
            av_packet_free(&packet);
        }
        avcodec_free_context(&dec);
    }
    avformat_close_input(&ctx);
    return out;
}

// A start that fails is recorded as a test failure along with the writer's message, and null is
// returned. The failure does not stop the test, so callers must assert on the pointer before using
// it.
std::shared_ptr<CaptureRecording> startRecording(CaptureWriter& writer, const AudioFormat& format)
{
    auto started = writer.start(format);
    if (auto* error = std::get_if<QString>(&started)) {
        ADD_FAILURE() << error->toStdString();
        return nullptr;
    }
    return std::get<std::shared_ptr<CaptureRecording>>(started);
}

// Looks at the path itself and not at the target of a link. The mask drops the file type and keeps
// the permission bits, so a private file compares equal to 0600.
mode_t modeOf(const QString& path)
{
    struct stat st
    {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

// Sets a file's modification time `seconds` away from now.
void touchBy(const QString& path, int seconds)
{
    timeval now{};
    ::gettimeofday(&now, nullptr);
    const timeval times[2] = {{now.tv_sec + seconds, 0}, {now.tv_sec + seconds, 0}};
    // A failed assertion leaves only this helper; the calling test carries on.
    ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0);
}

// The content does not matter to the sweep tests. Writing sets the modification time to now, so a
// file must be aged after it is made.
void makeFile(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// The two formats differ in rate, channel count and sample type, so going from one to the other
// exercises all three conversions.
const AudioFormat stereo48k{48000, 2, AudioFormat::SampleType::Float32};
const AudioFormat mono16k{16000, 1, AudioFormat::SampleType::Int16};

} // namespace

// Members are initialised in the order they are declared, and each needs the one before it. The
// folder is only named here, not created, which lets a test put a link in its place.
class CaptureWriterTest : public ::testing::Test
{
protected:
    QTemporaryDir root;
    QString folder = root.filePath(QStringLiteral("recordings"));
    FfmpegCaptureWriter writer{folder};
};

// The file holds the audio fed in, in the input's channels and rate, once finalised.
TEST_F(CaptureWriterTest, RecordingDecodesToTheAudioFedIn)
{
    struct Case
    {
        AudioFormat format;
        double seconds;
    };
    for (const Case& c : {Case{stereo48k, 2.5}, Case{mono16k, 2.5}, Case{mono16k, 0.3}, Case{stereo48k, 1.01}}) {
        SCOPED_TRACE(testing::Message() << c.format.sampleRate << " Hz, " << c.format.channelCount << " ch, "
                                        << c.seconds << " s");
        auto recording = startRecording(writer, c.format);
        ASSERT_TRUE(recording);
        feed(*recording, c.format, c.seconds);
        recording->finalise();
        const Decoded d = decode(recording->path());
        EXPECT_EQ(d.sampleRate, c.format.sampleRate);
        EXPECT_EQ(d.channels, c.format.channelCount);
        EXPECT_NEAR(d.containerSeconds, c.seconds, 0.05);
        // a decoder that ignores the file's end trim also plays the padding of the last frame
        EXPECT_GE(d.decodedSeconds, c.seconds - 0.005);
        // The padding allowed is one frame of 1024 samples: 0.064 s at 16 kHz, about 0.021 s at 48
        // kHz.
        EXPECT_LE(d.decodedSeconds, c.seconds + 1024.0 / c.format.sampleRate);
    }
}

// An input restarted in another format goes on in the file's format, resampled.
TEST_F(CaptureWriterTest, ChunksInAnotherFormatAreResampledIntoTheFile)
{
    auto recording = startRecording(writer, stereo48k);
    ASSERT_TRUE(recording);
    feed(*recording, stereo48k, 1.0);
    feed(*recording, mono16k, 1.5);
    recording->finalise();
    const Decoded d = decode(recording->path());
    EXPECT_EQ(d.sampleRate, 48000);
    EXPECT_EQ(d.channels, 2);
    // 1.0 s and 1.5 s add up only if the second part is resampled: its 24000 frames taken as 48
    // kHz audio would last 0.5 s and give 1.5 s in total.
    EXPECT_NEAR(d.containerSeconds, 2.5, 0.05);
}

TEST_F(CaptureWriterTest, NothingIsWrittenOnceFinalised)
{
    auto recording = startRecording(writer, mono16k);
    ASSERT_TRUE(recording);
    feed(*recording, mono16k, 0.5);
    recording->finalise();
    const qint64 size = QFileInfo(recording->path()).size();
    EXPECT_FALSE(recording->isOpen());
    EXPECT_FALSE(recording->append(tone(mono16k, 0, 1024)));
    // A second finalise must change nothing, so the size is compared with the one taken after the
    // first.
    recording->finalise();
    EXPECT_EQ(QFileInfo(recording->path()).size(), size);
    EXPECT_NEAR(decode(recording->path()).containerSeconds, 0.5, 0.05);
}

// The audio thread keeps writing while another thread finalises: no append
// succeeds after finalise returns, and the file stays whole.
TEST_F(CaptureWriterTest, FinaliseWhileTheAudioThreadWrites)
{
    auto recording = startRecording(writer, stereo48k);
    ASSERT_TRUE(recording);
    std::atomic<bool> finalised = false;
    std::atomic<int> acceptedAfter = 0;
    std::atomic<int> written = 0;
    QThread* audio = QThread::create([&] {
        for (qint64 at = 0; at < 48000 * 20; at += 1024) {
            // Read before the append, not after it: otherwise a chunk accepted just before the
            // finalise could be counted as one accepted after it.
            const bool wasFinalised = finalised.load();
            const bool ok = recording->append(tone(stereo48k, at, 1024));
            if (ok)
                ++written;
            if (ok && wasFinalised)
                ++acceptedAfter;
            // A refusal seen before the flag is set does not end the loop, since the finalise may
            // still be on its way to returning. The loop's limit of 20 s of audio bounds it in any
            // case.
            if (wasFinalised && !ok)
                break;
        }
    });
    audio->start();
    // Waits for 20 accepted chunks, about 0.43 s of audio, so that the finalise falls in the
    // middle of a stream.
    while (written.load() < 20)
        QThread::yieldCurrentThread();
    recording->finalise();
    // Set only once finalise has returned, so a thread that sees it knows that no append may
    // succeed any more.
    finalised = true;
    // The thread uses locals of this test by reference, and the counters are final only when it
    // has ended.
    audio->wait();
    delete audio;
    EXPECT_EQ(acceptedAfter.load(), 0);
    // Every accepted chunk must be in the file: with 30 of them, 30 * 1024 / 48000 = 0.64 s.
    EXPECT_NEAR(decode(recording->path()).containerSeconds, written.load() * 1024 / 48000.0, 0.05);
}

TEST_F(CaptureWriterTest, RecordingsArePrivateAndNamedApart)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile::setPermissions(folder, QFileDevice::Permissions(0x7777)); // a folder others could read
    // With an empty mask the system takes no permission bits away, so the modes found below are
    // the writer's own doing. The mask belongs to the whole process and is put back before an
    // assertion can leave the test.
    const mode_t oldMask = ::umask(0);
    auto first = startRecording(writer, mono16k);
    auto second = startRecording(writer, mono16k);
    ::umask(oldMask);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(first->path()), 0600u);
    EXPECT_NE(first->path(), second->path());
    const QString name = QFileInfo(first->path()).fileName();
    EXPECT_TRUE(name.startsWith(QStringLiteral("pendro-voice-")) && name.endsWith(QStringLiteral(".m4a")));
    // 13 characters of prefix, 36 in the middle and 4 of suffix.
    EXPECT_EQ(name.size(), 13 + 36 + 4);
    // Raises the whole name to capitals and restores the prefix and suffix, so it matches only if
    // the middle holds no small letters.
    EXPECT_EQ(name, name.toUpper()
                        .replace(QStringLiteral("PENDRO-VOICE-"), QStringLiteral("pendro-voice-"))
                        .replace(QStringLiteral(".M4A"), QStringLiteral(".m4a")));
}

TEST_F(CaptureWriterTest, AFolderThatIsALinkIsRefused)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::link(elsewhere.path(), folder));
    auto started = writer.start(mono16k);
    EXPECT_TRUE(std::holds_alternative<QString>(started));
    // The refusal must come before anything is created, or a file would appear behind the link.
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
}

// The sweep takes leftovers only: not a recording in use, not a file newer than
// the sweep, not other names.
TEST_F(CaptureWriterTest, SweepRemovesOnlyLeftovers)
{
    auto active = startRecording(writer, mono16k);
    ASSERT_TRUE(active);
    feed(*active, mono16k, 0.2);
    const QString leftover = QDir(folder).filePath(QStringLiteral("pendro-voice-0A1B.m4a"));
    const QString fresh = QDir(folder).filePath(QStringLiteral("pendro-voice-FRESH.m4a"));
    const QString otherSuffix = QDir(folder).filePath(QStringLiteral("pendro-voice-0A1B.wav"));
    const QString otherPrefix = QDir(folder).filePath(QStringLiteral("voice-0A1B.m4a"));
    for (const QString& path : {leftover, fresh, otherSuffix, otherPrefix})
        makeFile(path);
    // Aged by an hour after their last write, so age cannot be what spares the active recording or
    // the two other names.
    for (const QString& path : {active->path(), leftover, otherSuffix, otherPrefix})
        touchBy(path, -3600);
    touchBy(fresh, 60); // written after the sweep began

    CaptureWriter::removeStaleRecordings(folder);

    EXPECT_FALSE(QFile::exists(leftover));
    EXPECT_TRUE(QFile::exists(active->path()));
    EXPECT_TRUE(QFile::exists(fresh));
    EXPECT_TRUE(QFile::exists(otherSuffix));
    EXPECT_TRUE(QFile::exists(otherPrefix));

    // once its owner lets go of it, the recording is a leftover too
    const QString path = active->path();
    active->finalise();
    // This is the only reference the test holds; while it lives, the recording counts as in use.
    active.reset();
    // Finalising writes to the file and renews its time, so it has to be aged again before the
    // sweep.
    touchBy(path, -3600);
    CaptureWriter::removeStaleRecordings(folder);
    EXPECT_FALSE(QFile::exists(path));
}
