/*
 * Gives tests a capture writer whose start() returns either an error text or an open recording.
 * The caller owns that recording, appends chunks to it and finalises it, while the test steers and
 * inspects the writer through its public fields.
 */
#pragma once

#include "platform/CaptureWriter.h"

#include <QFile>

#include <functional>
#include <mutex>

// Writes the PCM of each chunk as it comes into a real file in the folder, so the
// size a recording reaches and whether it is deleted are real.
class FakeCaptureRecording final : public CaptureRecording
{
public:
    explicit FakeCaptureRecording(const QString& path) : m_file(path) {}

    // Needs no lock, as start() calls it before handing the recording out.
    bool open() { return m_file.open(QIODevice::WriteOnly); }
    QString path() const override { return m_file.fileName(); }
    bool append(const AudioChunk& chunk) override
    {
        std::lock_guard lock(m_mutex);
        // False after finalise() or on a short write; an empty chunk succeeds while the file is
        // open.
        return m_file.isOpen() && m_file.write(chunk.pcm) == chunk.pcm.size();
    }
    void finalise() override
    {
        std::lock_guard lock(m_mutex);
        m_file.close();
    }
    bool isOpen() const override
    {
        std::lock_guard lock(m_mutex);
        return m_file.isOpen();
    }

private:
    mutable std::mutex m_mutex;
    QFile m_file;
};

class FakeCaptureWriter final : public CaptureWriter
{
public:
    using CaptureWriter::CaptureWriter;

    std::variant<std::shared_ptr<CaptureRecording>, QString> start(const AudioFormat& format) override
    {
        // Runs before `failStart` is read, so the hook can still make this very start fail.
        if (onStart)
            onStart();
        if (failStart)
            return QStringLiteral("cannot create the file");
        lastFormat = format;
        auto recording = std::make_shared<FakeCaptureRecording>(newRecordingPath());
        if (!recording->open())
            return QStringLiteral("cannot open the file");
        last = recording;
        return std::shared_ptr<CaptureRecording>(recording);
    }

    bool failStart = false;
    std::function<void()> onStart;
    AudioFormat lastFormat;
    // Weak, so it expires once the recording's owners let go; lock() then gives null.
    std::weak_ptr<FakeCaptureRecording> last;
};
