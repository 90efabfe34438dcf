#pragma once

#include "platform/AudioInput.h"

#include <QString>

#include <memory>
#include <optional>
#include <variant>

// One recording being written: AAC in an MPEG-4 file, in the input's channel count
// and sample rate.
class CaptureRecording
{
public:
    virtual ~CaptureRecording() = default;

    // Where the file is; stays set after finalise (the file is still there).
    virtual QString path() const = 0;
    // Thread-safe (the audio thread writes). False, with the chunk lost from the
    // file only, when it could not be written or the file is already finalised.
    virtual bool append(const AudioChunk& chunk) = 0;
    // Encodes what is buffered and closes the file, so that it can be read whole.
    // Idempotent; no append succeeds afterwards.
    virtual void finalise() = 0;
    virtual bool isOpen() const = 0;
};

// Makes recordings in one private folder, named "pendro-voice-" + upper-case UUID +
// ".m4a". Recordings are temporary: their owner deletes them after use, and a sweep
// at set-up removes any left behind. A recording object keeps its file locked until
// it is destroyed, so the sweep never takes a file still in use.
class CaptureWriter
{
public:
    static constexpr int bitRate = 64000;

    explicit CaptureWriter(QString folder) : m_folder(std::move(folder)) {}
    virtual ~CaptureWriter() = default;

    QString folder() const { return m_folder; }

    // Opens a new recording in `format`, or says why it could not (in the platform's words).
    virtual std::variant<std::shared_ptr<CaptureRecording>, QString> start(const AudioFormat& format) = 0;

    // A fresh file path in the folder.
    QString newRecordingPath() const;
    static bool isRecordingName(const QString& fileName);
    // Deletes the file; a missing or undeletable file is ignored.
    static void removeRecording(const QString& path);
    // Deletes the recordings left in `folder` that were last written before the sweep
    // began and that no recording object holds; failures are ignored. A folder that
    // is a link, or not the user's, is left alone (logged); one that others could
    // enter is made private first. Blocks: run it off the main thread (it needs no
    // writer, so it may outlive one).
    static void removeStaleRecordings(const QString& folder);
    // The size of the file in bytes, none when it cannot be read.
    static std::optional<qint64> fileSize(const QString& path);

private:
    QString m_folder;
};
