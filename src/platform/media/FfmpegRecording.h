#pragma once

#include "platform/CaptureWriter.h"

#include <QMutex>

struct AVAudioFifo;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct AVStream;
struct SwrContext;

// One AAC recording in an MPEG-4 file, fed with PCM chunks. Everything that touches
// the encoder runs under one lock, so the audio thread's writes and the closing
// never overlap, and nothing is written once the file is finalised. Chunks in
// another format than the file's (a restarted input) are resampled to it.
class FfmpegRecording final : public CaptureRecording
{
public:
    // Takes the open, locked file descriptor; it is closed with the recording.
    static std::variant<std::shared_ptr<CaptureRecording>, QString> open(int fd, const QString& path,
                                                                         const AudioFormat& format, int bitRate);
    ~FfmpegRecording() override;

    QString path() const override { return m_path; }
    bool append(const AudioChunk& chunk) override;
    void finalise() override;
    bool isOpen() const override;

private:
    FfmpegRecording(int fd, QString path, AudioFormat format);
    QString setUp(int bitRate);
    bool convert(const AudioChunk* chunk); // null: flushes the resampler
    bool useInputFormat(const AudioFormat& format);
    bool encodeAvailable(bool all);
    bool send(AVFrame* frame); // null: flushes the encoder
    void release();

    mutable QMutex m_mutex;
    const int m_fd;
    const QString m_path;
    const AudioFormat m_format;
    bool m_open = false;
    qint64 m_nextPts = 0;
    AudioFormat m_inputFormat;
    AVFormatContext* m_container = nullptr;
    AVIOContext* m_io = nullptr;
    AVCodecContext* m_encoder = nullptr;
    AVStream* m_stream = nullptr;
    SwrContext* m_resampler = nullptr;
    AVAudioFifo* m_fifo = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
};
