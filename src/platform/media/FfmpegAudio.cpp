/*
 * Converts audio to mono 16-bit samples at SpeechAudio::sampleRate, either piece by piece through
 * a converter object or for a whole file at once. Both ways build their resampler in makeSwr and
 * feed it through the free function run, which appends to the caller's samples. A file passes from
 * demuxer to decoder to resampler, and the last two are flushed in that order at the end.
 */
#include "platform/media/FfmpegAudio.h"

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
    // swr_free wants the pointer's address and nulls it; here that is the by-value parameter.
    void operator()(SwrContext* context) const { swr_free(&context); }
};
using SwrPointer = std::unique_ptr<SwrContext, SwrDeleter>;

SwrPointer makeSwr(AVChannelLayout inLayout, AVSampleFormat inFormat, int inRate)
{
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* context = nullptr;
    if (swr_alloc_set_opts2(&context, &mono, AV_SAMPLE_FMT_S16, SpeechAudio::sampleRate, &inLayout, inFormat, inRate, 0,
                            nullptr)
        < 0)
        return nullptr;
    // Owned before swr_init, so a failed init still frees the context.
    SwrPointer pointer(context);
    if (swr_init(context) < 0)
        return nullptr;
    return pointer;
}

// Runs `frames` input frames (none: drain) through the converter, appending to `out`.
bool run(SwrContext* context, const uint8_t** input, int frames, SpeechAudio::Samples& out)
{
    // An upper bound that includes samples buffered from earlier calls. The vector grows by it and
    // is then cut to what was written: 100 samples with room for 50 and 40 written end at 140. On
    // an error it returns to its old length.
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

class SwrConverter final : public SpeechAudio::Converter
{
public:
    explicit SwrConverter(SwrPointer swr) : m_swr(std::move(swr)) {}

    bool run(const uint8_t* input, int frames, SpeechAudio::Samples& out) override
    {
        // A null input drains the resampler. Otherwise a single plane is passed, which suits the
        // interleaved formats chosen in `converter`.
        return ::run(m_swr.get(), input ? &input : nullptr, frames, out);
    }

private:
    SwrPointer m_swr;
};

} // namespace

std::unique_ptr<SpeechAudio::Converter> FfmpegAudio::converter(const AudioFormat& from)
{
    if (!from.isValid())
        return nullptr;
    AVChannelLayout layout;
    av_channel_layout_default(&layout, from.channelCount);
    const AVSampleFormat format =
        from.sampleType == AudioFormat::SampleType::Int16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLT;
    SwrPointer swr = makeSwr(layout, format, from.sampleRate);
    // The resampler holds its own copy of the layout.
    av_channel_layout_uninit(&layout);
    if (!swr)
        return nullptr;
    return std::make_unique<SwrConverter>(std::move(swr));
}

std::optional<SpeechAudio::Samples> FfmpegAudio::decodeFile(const QString& path)
{
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return std::nullopt;
    // The guards hold the address of the local pointer, as FFmpeg's free functions expect, and run
    // in reverse order on every return.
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
    SpeechAudio::Samples samples;
    bool failed = false;
    const auto drain = [&] {
        // Taking every ready frame after each packet leaves the decoder able to accept the next
        // one.
        while (avcodec_receive_frame(decoder, frame) == 0) {
            // Built from the first decoded frame, which carries the actual layout, format and
            // rate.
            if (!swr)
                swr = makeSwr(frame->ch_layout, AVSampleFormat(frame->format), frame->sample_rate);
            // extended_data has one pointer per channel for planar formats, so it also covers many
            // channels.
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
    // A null packet marks the end of input and makes the decoder release the frames it still
    // holds.
    avcodec_send_packet(decoder, nullptr);
    drain();
    if (failed)
        return std::nullopt;
    // The resampler may hold back a tail, fetched here. If no frame was decoded there is no
    // resampler, and the result is an empty list, not nullopt.
    if (swr)
        run(swr.get(), nullptr, 0, samples);
    return samples;
}
