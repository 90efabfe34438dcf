#include "platform/SpeechAudio.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {

struct SwrDeleter
{
    void operator()(SwrContext* context) const { swr_free(&context); }
};
using SwrPointer = std::unique_ptr<SwrContext, SwrDeleter>;

SwrPointer makeConverter(AVChannelLayout inLayout, AVSampleFormat inFormat, int inRate)
{
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* context = nullptr;
    if (swr_alloc_set_opts2(&context, &mono, AV_SAMPLE_FMT_S16, SpeechAudio::sampleRate, &inLayout, inFormat, inRate,
                            0, nullptr)
            < 0)
        return nullptr;
    SwrPointer pointer(context);
    if (swr_init(context) < 0)
        return nullptr;
    return pointer;
}

// Runs `frames` input frames (none: drain) through the converter, appending to `out`.
bool run(SwrContext* context, const uint8_t** input, int frames, SpeechAudio::Samples& out)
{
    const int room = swr_get_out_samples(context, frames);
    if (room < 0)
        return false;
    const size_t used = out.size();
    out.resize(used + size_t(room));
    uint8_t* target = reinterpret_cast<uint8_t*>(out.data() + used);
    const int written = swr_convert(context, &target, room, input, frames);
    out.resize(used + size_t(std::max(written, 0)));
    return written >= 0;
}

} // namespace

struct SpeechAudio::Resampler::Converter
{
    SwrPointer swr;
};

SpeechAudio::Resampler::Resampler() = default;
SpeechAudio::Resampler::~Resampler() = default;

bool SpeechAudio::Resampler::convert(const AudioChunk& chunk, Samples& out)
{
    if (!chunk.format.isValid())
        return false;
    if (!m_converter || chunk.format != m_format) {
        if (m_converter)
            flush(out);
        AVChannelLayout layout;
        av_channel_layout_default(&layout, chunk.format.channelCount);
        const AVSampleFormat format =
            chunk.format.sampleType == AudioFormat::SampleType::Int16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLT;
        SwrPointer swr = makeConverter(layout, format, chunk.format.sampleRate);
        av_channel_layout_uninit(&layout);
        if (!swr)
            return false;
        m_converter = std::make_unique<Converter>(Converter{std::move(swr)});
        m_format = chunk.format;
    }
    const uint8_t* input = reinterpret_cast<const uint8_t*>(chunk.pcm.constData());
    return run(m_converter->swr.get(), &input, int(chunk.frames()), out);
}

void SpeechAudio::Resampler::flush(Samples& out)
{
    if (m_converter)
        run(m_converter->swr.get(), nullptr, 0, out);
}

std::optional<SpeechAudio::Samples> SpeechAudio::decodeFile(const QString& path)
{
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return std::nullopt;
    const std::unique_ptr<AVFormatContext*, void (*)(AVFormatContext**)> closeFormat(&format, avformat_close_input);
    if (avformat_find_stream_info(format, nullptr) < 0)
        return std::nullopt;
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0 || !codec)
        return std::nullopt;
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    const std::unique_ptr<AVCodecContext*, void (*)(AVCodecContext**)> freeDecoder(&decoder, avcodec_free_context);
    if (!decoder || avcodec_parameters_to_context(decoder, format->streams[stream]->codecpar) < 0
        || avcodec_open2(decoder, codec, nullptr) < 0)
        return std::nullopt;

    AVPacket* packet = av_packet_alloc();
    const std::unique_ptr<AVPacket*, void (*)(AVPacket**)> freePacket(&packet, av_packet_free);
    AVFrame* frame = av_frame_alloc();
    const std::unique_ptr<AVFrame*, void (*)(AVFrame**)> freeFrame(&frame, av_frame_free);
    if (!packet || !frame)
        return std::nullopt;

    SwrPointer swr;
    Samples samples;
    bool failed = false;
    const auto drain = [&] {
        while (avcodec_receive_frame(decoder, frame) == 0) {
            if (!swr)
                swr = makeConverter(frame->ch_layout, AVSampleFormat(frame->format), frame->sample_rate);
            if (!swr || !run(swr.get(), const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples, samples))
                failed = true;
            av_frame_unref(frame);
        }
    };
    while (!failed && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream && avcodec_send_packet(decoder, packet) >= 0)
            drain();
        av_packet_unref(packet);
    }
    avcodec_send_packet(decoder, nullptr);
    drain();
    if (failed)
        return std::nullopt;
    if (swr)
        run(swr.get(), nullptr, 0, samples);
    return samples;
}
