// The microphone's first use, as a push-to-talk press makes it: the input's format,
// its start, and the first chunk of audio, timed from the press. "warm" asks the
// sound server for its inputs first, as the app did at every launch when Qt
// Multimedia was linked in; "cold" loads the audio module on the press, as the app
// does now. Then, after a second of audio, the release: the time from the input's
// finish to its last chunk, which a released command waits for.
//   first_audio warm|cold   (prints: open_ms first_chunk_ms finish_ms)
#include "platform/AudioDevices.h"
#include "platform/desktop/MicrophoneInput.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool warm = argc > 1 && qstrcmp(argv[1], "warm") == 0;
    MicrophoneInput input;
    if (warm) {
        AudioDevices* devices = AudioDevices::load();
        if (!devices || !devices->hasInput())
            return 2;
    }
    QElapsedTimer sincePress;
    sincePress.start();
    std::atomic<qint64> firstChunkNs = -1;
    if (!input.format().isValid() || input.start([&](const AudioChunk&) {
            qint64 none = -1;
            firstChunkNs.compare_exchange_strong(none, sincePress.nsecsElapsed());
        }))
        return 3;
    const qint64 openNs = sincePress.nsecsElapsed();
    while (firstChunkNs < 0 && sincePress.elapsed() < 10000) {
        QCoreApplication::processEvents();
        QThread::msleep(1); // a poll, not a wait for time: ends with the first chunk
    }
    if (firstChunkNs < 0)
        return 4;
    // The key held a second after the audio began, as for a short command.
    QThread::msleep(1000);
    QElapsedTimer sinceRelease;
    sinceRelease.start();
    std::atomic<qint64> drainedNs = -1;
    input.finish(std::chrono::seconds(3), [&] { drainedNs = sinceRelease.nsecsElapsed(); });
    while (drainedNs < 0 && sinceRelease.elapsed() < 10000) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    input.stop();
    std::printf("%.1f %.1f %.1f\n", openNs / 1e6, firstChunkNs / 1e6, drainedNs / 1e6);
    // Qt Multimedia's PulseAudio client may abort in its teardown at exit: the
    // figures are out before it.
    std::fflush(stdout);
    std::_Exit(0);
}
