/*
 * Encodes PCM chunks to AAC and writes them as MPEG-4 through a file descriptor. A chunk passes
 * from append through the resampler into a sample FIFO, is cut there into frames of the encoder's
 * size, and the resulting packets go to the muxer, whose output reaches the descriptor by the two
 * callbacks below. Finalising drains those stages in the same order before the trailer is written,
 * then frees everything.
 */
#include "platform/media/FfmpegRecording.h"

#include <QMutexLocker>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr int ioBufferSize = 64 * 1024;

QString errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// The descriptor's number is stored in the pointer value itself, so there is nothing to
// dereference or free.
int fdOf(void* opaque)
{
    return int(reinterpret_cast<intptr_t>(opaque));
}

// A write may take only part of the data: if 40000 of 65536 bytes go out, the next round offers
// the remaining 25536. The result is the full size or a negative error code.
int writeToFile(void* opaque, uint8_t* data, int size)
{
    int left = size;
    while (left > 0) {
        const ssize_t n = ::write(fdOf(opaque), data, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return AVERROR(errno);
        }
        data += n;
        left -= int(n);
    }
    return size;
}

// The MPEG-4 trailer goes back to the start of the file to fill in sizes.
int64_t seekInFile(void* opaque, int64_t offset, int whence)
{
    // With this flag libavformat asks for the file's size, and the position must stay where it is.
    if (whence & AVSEEK_SIZE) {
        struct stat st
        {};
        return ::fstat(fdOf(opaque), &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
    }
    // AVSEEK_FORCE is libavformat's own flag and means nothing to lseek, so it is masked out.
    const off_t at = ::lseek(fdOf(opaque), off_t(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : int64_t(at);
}

AVSampleFormat packedFormat(AudioFormat::SampleType type)
{
    return type == AudioFormat::SampleType::Int16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLT;
}

} // namespace

FfmpegRecording::FfmpegRecording(int fd, QString path, AudioFormat format)
    : m_fd(fd), m_path(std::move(path)), m_format(format)
{
}

FfmpegRecording::~FfmpegRecording()
{
    // Must run before the descriptor is closed, because the trailer is written through it.
    finalise(); // an owner that forgot still leaves a readable file
    ::close(m_fd);
}

std::variant<std::shared_ptr<CaptureRecording>, QString> FfmpegRecording::open(int fd, const QString& path,
                                                                               const AudioFormat& format, int bitRate)
{
    // The object owns the descriptor from here on, so a failed setup closes it when the pointer
    // goes out of scope.
    std::shared_ptr<FfmpegRecording> recording(new FfmpegRecording(fd, path, format));
    if (const QString error = recording->setUp(bitRate); !error.isEmpty())
        return error;
    return std::shared_ptr<CaptureRecording>(std::move(recording));
}

QString FfmpegRecording::setUp(int bitRate)
{
    if (!m_format.isValid())
        return QStringLiteral("The audio format has no channel or no sample rate.");
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec)
        return QStringLiteral("No AAC encoder is available.");

    int rc = avformat_alloc_output_context2(&m_container, nullptr, "mp4", nullptr);
    if (rc < 0)
        return errorText(rc);
    auto* buffer = static_cast<uint8_t*>(av_malloc(ioBufferSize));
    m_io = avio_alloc_context(buffer, ioBufferSize, 1, reinterpret_cast<void*>(intptr_t(m_fd)), nullptr, writeToFile,
                              seekInFile);
    if (!m_io) {
        av_free(buffer);
        return errorText(AVERROR(ENOMEM));
    }
    m_container->pb = m_io;
    // Marks the I/O context as ours: libavformat will not close it, and release() frees it.
    m_container->flags |= AVFMT_FLAG_CUSTOM_IO;

    m_encoder = avcodec_alloc_context3(codec);
    m_encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    m_encoder->sample_rate = m_format.sampleRate;
    av_channel_layout_default(&m_encoder->ch_layout, m_format.channelCount);
    m_encoder->bit_rate = bitRate;
    // One tick is one sample, so timestamps are plain sample counts: at 48000 Hz, 1024 ticks are
    // about 21.3 ms.
    m_encoder->time_base = AVRational{1, m_format.sampleRate};
    // Has to be set before the encoder is opened, since that is when the codec's header data is
    // placed in extradata, which is then copied to the stream.
    if (m_container->oformat->flags & AVFMT_GLOBALHEADER)
        m_encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((rc = avcodec_open2(m_encoder, codec, nullptr)) < 0)
        return errorText(rc);

    m_stream = avformat_new_stream(m_container, nullptr);
    if (!m_stream)
        return errorText(AVERROR(ENOMEM));
    m_stream->time_base = m_encoder->time_base;
    if ((rc = avcodec_parameters_from_context(m_stream->codecpar, m_encoder)) < 0)
        return errorText(rc);
    if ((rc = avformat_write_header(m_container, nullptr)) < 0)
        return errorText(rc);

    // Four frames is only the starting size; the FIFO grows when a write needs more room.
    m_fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, m_format.channelCount, m_encoder->frame_size * 4);
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_fifo || !m_frame || !m_packet)
        return errorText(AVERROR(ENOMEM));
    m_frame->format = AV_SAMPLE_FMT_FLTP;
    m_frame->sample_rate = m_format.sampleRate;
    m_frame->nb_samples = m_encoder->frame_size;
    av_channel_layout_copy(&m_frame->ch_layout, &m_encoder->ch_layout);
    if ((rc = av_frame_get_buffer(m_frame, 0)) < 0)
        return errorText(rc);
    // Set last, so that after a failed setup finalise() only frees what exists and writes no
    // trailer.
    m_open = true;
    return {};
}

bool FfmpegRecording::isOpen() const
{
    QMutexLocker lock(&m_mutex);
    return m_open;
}

bool FfmpegRecording::append(const AudioChunk& chunk)
{
    QMutexLocker lock(&m_mutex);
    if (!m_open || !chunk.format.isValid())
        return false;
    if (chunk.format != m_inputFormat) {
        // what the former input left in the resampler belongs before the new audio
        if (m_resampler && !convert(nullptr))
            return false;
        if (!useInputFormat(chunk.format))
            return false;
    }
    return convert(&chunk) && encodeAvailable(false);
}

void FfmpegRecording::finalise()
{
    QMutexLocker lock(&m_mutex);
    // Both are cleared by the first call, which makes a repeated one harmless.
    if (!m_open && !m_container)
        return;
    if (m_open) {
        // The resampler's remainder must reach the FIFO before the short last frame is cut, and
        // the encoder is flushed after that. A failure here does not keep the trailer from being
        // written.
        if (m_resampler)
            convert(nullptr);
        if (encodeAvailable(true))
            send(nullptr);
        av_write_trailer(m_container);
        avio_flush(m_io);
    }
    m_open = false;
    release();
}

bool FfmpegRecording::useInputFormat(const AudioFormat& format)
{
    swr_free(&m_resampler);
    m_inputFormat = {};
    AVChannelLayout inLayout{};
    av_channel_layout_default(&inLayout, format.channelCount);
    const int rc = swr_alloc_set_opts2(&m_resampler, &m_encoder->ch_layout, AV_SAMPLE_FMT_FLTP, m_format.sampleRate,
                                       &inLayout, packedFormat(format.sampleType), format.sampleRate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    if (rc < 0 || swr_init(m_resampler) < 0) {
        // Left null on failure, so neither append() nor finalise() tries to flush it.
        swr_free(&m_resampler);
        return false;
    }
    m_inputFormat = format;
    return true;
}

bool FfmpegRecording::convert(const AudioChunk* chunk)
{
    const int inFrames = chunk ? int(chunk->frames()) : 0;
    // An upper bound that includes samples the resampler still holds: 441 new frames from 44100 to
    // 48000 Hz make 480, plus any held back.
    const int capacity = swr_get_out_samples(m_resampler, inFrames);
    if (capacity <= 0)
        return true;
    uint8_t** planes = nullptr;
    if (av_samples_alloc_array_and_samples(&planes, nullptr, m_format.channelCount, capacity, AV_SAMPLE_FMT_FLTP, 0)
        < 0)
        return false;
    const auto* in = chunk ? reinterpret_cast<const uint8_t*>(chunk->pcm.constData()) : nullptr;
    const int got = swr_convert(m_resampler, planes, capacity, chunk ? &in : nullptr, inFrames);
    const bool ok = got >= 0 && av_audio_fifo_write(m_fifo, reinterpret_cast<void**>(planes), got) == got;
    // All channels share one allocation that starts at the first plane; the second call frees the
    // pointer array.
    av_freep(&planes[0]);
    av_freep(&planes);
    return ok;
}

bool FfmpegRecording::encodeAvailable(bool all)
{
    const int frameSize = m_encoder->frame_size;
    // With frames of 1024 and 2500 samples waiting, two frames go out and 452 samples stay for the
    // next chunk, or form a third frame when `all` is set.
    while (av_audio_fifo_size(m_fifo) >= frameSize || (all && av_audio_fifo_size(m_fifo) > 0)) {
        const int n = std::min(frameSize, av_audio_fifo_size(m_fifo));
        // The encoder may still hold a reference to the previous buffer, in which case the frame
        // gets a new one.
        if (av_frame_make_writable(m_frame) < 0)
            return false;
        m_frame->nb_samples = n; // the encoder takes a shorter last frame
        if (av_audio_fifo_read(m_fifo, reinterpret_cast<void**>(m_frame->data), n) != n)
            return false;
        m_frame->pts = m_nextPts;
        m_nextPts += n;
        if (!send(m_frame))
            return false;
    }
    return true;
}

bool FfmpegRecording::send(AVFrame* frame)
{
    // Packets are drained until the encoder wants more input, so it has room for the next frame.
    if (avcodec_send_frame(m_encoder, frame) < 0)
        return false;
    for (;;) {
        const int rc = avcodec_receive_packet(m_encoder, m_packet);
        // The first means more input is needed, the second that a flush is complete; both are
        // normal ends.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return true;
        if (rc < 0)
            return false;
        // The muxer may have replaced the stream's time base when it wrote the header.
        av_packet_rescale_ts(m_packet, m_encoder->time_base, m_stream->time_base);
        m_packet->stream_index = m_stream->index;
        // Takes over the packet's data and leaves the packet blank for the next round.
        if (av_interleaved_write_frame(m_container, m_packet) < 0)
            return false;
    }
}

// Also runs on a half-built recording, as the FFmpeg free functions used unguarded here accept
// null. The stream belongs to the container and goes with it.
void FfmpegRecording::release()
{
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    if (m_fifo) {
        av_audio_fifo_free(m_fifo);
        m_fifo = nullptr;
    }
    swr_free(&m_resampler);
    avcodec_free_context(&m_encoder);
    avformat_free_context(m_container);
    m_container = nullptr;
    m_stream = nullptr;
    if (m_io) {
        // libavformat may have swapped the buffer given at setup for another, so the current one
        // is freed.
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
}
