/*
 * Turns speech into text on one background thread. The recognizer's calls become jobs in a queue,
 * and the thread runs them one at a time, so the decoder needs no lock of its own. A live session
 * converts audio on the caller's thread and then posts the samples; a file is read and decoded
 * within a single job. The utterance has one owner at a time, and a recognition that claims it
 * ends the live session that held it. Results and errors reach the handler on the worker's thread.
 */
#include "platform/PocketSphinxRecognizer.h"

#include "platform/SpeechAudio.h"
#include "platform/SpeechDecoder.h"

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace {

using Error = SpeechRecognizer::Error;
using Result = SpeechRecognizer::Result;

// A partial result is looked for after this much new audio (0.1 s).
constexpr size_t partialStep = SpeechAudio::sampleRate / 10;
// A file is decoded in pieces this long (0.5 s), so that a cancel is heard soon.
constexpr size_t filePiece = SpeechAudio::sampleRate / 2;

Error error(Error::Kind kind, const char* description)
{
    return Error{kind, QString::fromLatin1(description)};
}

} // namespace

// Runs jobs in order on one thread that owns the decoder. The decoder is loaded by
// the first recognition that needs it (audio sent meanwhile waits in the queue) and
// let go after a stretch without recognitions: the user may not speak for hours.
class PocketSphinxRecognizer::Worker
{
public:
    using Job = std::function<void(Worker&)>;

    explicit Worker(Options options) : m_options(std::move(options))
    {
        if (m_options.modelFolder.isEmpty())
            m_options.modelFolder = SpeechDecoders::defaultModelFolder();
        m_modelPresent = SpeechDecoders::modelPresent(m_options.modelFolder);
        m_thread = std::thread([this] { run(); });
    }

    ~Worker()
    {
        {
            // The flag changes under the mutex, or the worker could test it, miss the change and
            // sleep through the notification. The join waits for the running job; queued ones are
            // dropped.
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    void post(Job job)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_all();
    }

    // A job still counts as running while it calls a result handler, so calling this from such a
    // handler would wait forever.
    void waitUntilIdle()
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
    }

    // A failed load is final, as m_failedToLoad is never cleared. Discarding a decoder after an
    // error leaves the flag alone, so that one can be loaded anew.
    bool isAvailable() const { return m_modelPresent && !m_failedToLoad.load(); }
    bool hasDecoder() const { return m_hasDecoder.load(); }
    bool releaseTimed() const { return m_releaseTimed.load(); }

    // The decoder for a recognition with these strings, loaded with them when it is
    // not in memory; after a failure that may have left it in a bad state it is
    // loaded afresh.
    SpeechDecoder* decoder(const QStringList& contextualStrings)
    {
        if (!m_decoder && isAvailable()) {
            if (SpeechDecoders* decoders = SpeechDecoders::load())
                m_decoder = decoders->create(m_options.modelFolder, m_options.commands, contextualStrings);
            m_hasDecoder = bool(m_decoder);
            m_lastUse = std::chrono::steady_clock::now();
            if (!m_decoder)
                m_failedToLoad = true;
        }
        return m_decoder.get();
    }
    SpeechDecoder* loadedDecoder() const { return m_decoder.get(); }
    void discardDecoder()
    {
        m_decoder.reset();
        m_hasDecoder = false;
    }

    // The one utterance in progress belongs to this owner; a new one ends it.
    void claimUtterance(const void* owner, std::function<void()> endOwner)
    {
        if (m_utteranceOwner != owner)
            endUtterance();
        m_utteranceOwner = owner;
        m_endOwner = std::move(endOwner);
        m_lastUse = std::chrono::steady_clock::now();
    }
    void releaseUtterance(const void* owner)
    {
        // A session that never claimed the utterance, or has already lost it, also comes through
        // here when it reports; for it nothing changes. The idle stretch counts from this release,
        // not from the start of the recognition.
        if (m_utteranceOwner == owner) {
            m_utteranceOwner = nullptr;
            m_endOwner = nullptr;
            m_lastUse = std::chrono::steady_clock::now();
        }
    }

private:
    void endUtterance()
    {
        // The owner releases itself while it ends: take the callback out first.
        const std::function<void()> end = std::exchange(m_endOwner, nullptr);
        m_utteranceOwner = nullptr;
        if (end)
            end();
    }

    // Only a decoder nobody is speaking to may go; until it can, nothing needs a timeout.
    bool mayRelease() const { return m_decoder && !m_utteranceOwner && !m_decoder->inUtterance(); }

    void releaseUnused()
    {
        discardDecoder();
        // Most of the model sits in freed heap that glibc would otherwise keep.
        malloc_trim(0);
    }

    void run()
    {
        std::unique_lock lock(m_mutex);
        const auto ready = [this] { return m_stopping || !m_jobs.empty(); };
        for (;;) {
            Job job;
            if (!mayRelease()) {
                m_wake.wait(lock, ready);
            } else {
                m_releaseTimed = true;
                // The wait gives false only when the deadline has passed with no job queued and no
                // stop asked for, so waiting work goes before the release. The deadline hangs on
                // m_lastUse, which prepare does not touch: with a last use at 0 s, an idleRelease
                // of 60 s and a prepare at 50 s, the decoder still goes at 60 s.
                if (!m_wake.wait_until(lock, m_lastUse + m_options.idleRelease, ready))
                    job = [](Worker& worker) { worker.releaseUnused(); };
                m_releaseTimed = false;
            }
            if (m_stopping)
                break;
            // No job here means that ready held, so the queue has one to take. The release runs
            // through the same steps, and waitUntilIdle waits for it too.
            if (!job) {
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            m_busy = true;
            // Jobs run without the mutex: decoding is slow, callers must be able to post
            // meanwhile, and a job may end in a handler that posts.
            lock.unlock();
            job(*this);
            lock.lock();
            m_busy = false;
            m_idle.notify_all();
        }
        lock.unlock();
        // The live session that still holds the utterance reports its end here, with the mutex
        // free because its result handler runs inside this call.
        endUtterance();
        discardDecoder();
        lock.lock();
        m_jobs.clear();
        m_busy = false;
        m_idle.notify_all();
    }

    Options m_options;
    bool m_modelPresent = false;
    std::atomic<bool> m_failedToLoad{false};
    std::atomic<bool> m_hasDecoder{false};
    std::atomic<bool> m_releaseTimed{false}; // set and cleared under m_mutex
    // The worker's side.
    std::unique_ptr<SpeechDecoder> m_decoder;
    const void* m_utteranceOwner = nullptr;
    std::function<void()> m_endOwner;
    std::chrono::steady_clock::time_point m_lastUse;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_thread;
};

namespace {

// Live audio: converted on the caller's thread, decoded on the worker's. Partial
// results go out when they change; one final result (or an error) ends it.
class LiveSession : public SpeechRecognizer::LiveRecognition, public std::enable_shared_from_this<LiveSession>
{
public:
    LiveSession(std::weak_ptr<PocketSphinxRecognizer::Worker> worker, SpeechRecognizer::ResultHandler handler)
        : m_worker(std::move(worker)), m_handler(std::move(handler))
    {
    }

    void begin(const QStringList& contextualStrings)
    {
        // The job holds a shared pointer to the session, so the caller may drop its own while work
        // is queued. That needs a shared owner to exist already, which is not yet so in the
        // constructor.
        post([self = shared_from_this(), contextualStrings](PocketSphinxRecognizer::Worker& worker) {
            self->start(worker, contextualStrings);
        });
    }

    void append(const AudioChunk& chunk) override
    {
        SpeechAudio::Samples samples;
        {
            const std::lock_guard lock(m_audioMutex);
            if (m_audioEnded)
                return;
            if (!m_resampler.convert(chunk, samples)) {
                m_audioEnded = true;
                post([self = shared_from_this()](PocketSphinxRecognizer::Worker& worker) {
                    self->fail(worker, error(Error::Kind::Failed, "The audio format cannot be recognised."));
                });
                return;
            }
        }
        if (samples.empty())
            return;
        m_appended += samples.size();
        post([self = shared_from_this(), samples = std::move(samples)](PocketSphinxRecognizer::Worker& worker) {
            self->feed(worker, samples);
        });
    }

    std::chrono::microseconds undecoded() const override
    {
        // The counters are read separately while the worker runs, so the difference can come out
        // negative and is cut to zero. With half of sampleRate samples waiting, the answer is
        // 500000 microseconds. After a cancel it is zero, because feed skips what is queued.
        const int64_t left = m_cancelled ? 0 : int64_t(m_appended) - int64_t(m_decoded);
        return std::chrono::microseconds(std::max<int64_t>(0, left) * 1000000 / SpeechAudio::sampleRate);
    }

    void endAudio() override
    {
        SpeechAudio::Samples rest;
        {
            const std::lock_guard lock(m_audioMutex);
            if (m_audioEnded)
                return;
            m_audioEnded = true;
            m_resampler.flush(rest);
        }
        m_appended += rest.size();
        // Even an empty rest is posted, as the job must also call finish. Doing both in one job
        // puts the resampler's last samples into the final text. If feed fails it sets m_done, and
        // finish then does nothing.
        post([self = shared_from_this(), rest = std::move(rest)](PocketSphinxRecognizer::Worker& worker) {
            self->feed(worker, rest);
            self->finish(worker);
        });
    }

    void cancel() override
    {
        {
            const std::lock_guard lock(m_audioMutex);
            m_audioEnded = true;
        }
        // The flag already affects the jobs in the queue; the one posted next runs after them,
        // closes the utterance and reports. If the session has ended by then, it finds m_done set
        // and does nothing.
        m_cancelled = true;
        post([self = shared_from_this()](PocketSphinxRecognizer::Worker& worker) {
            self->fail(worker, error(Error::Kind::Ended, "The recognition was cancelled."));
        });
    }

private:
    void post(PocketSphinxRecognizer::Worker::Job job)
    {
        // The weak pointer lets a session outlive the recognizer: with the worker gone, the job is
        // dropped.
        if (const auto worker = m_worker.lock())
            worker->post(std::move(job));
    }

    // Everything below runs on the worker's thread.
    void start(PocketSphinxRecognizer::Worker& worker, const QStringList& contextualStrings)
    {
        if (m_done)
            return;
        SpeechDecoder* decoder = worker.decoder(contextualStrings);
        if (!decoder) {
            report(worker, std::nullopt, error(Error::Kind::Failed, "The speech model could not be loaded."));
            return;
        }
        // The callback's shared pointer keeps the session alive as long as it owns the utterance;
        // releaseUtterance lets go of it.
        worker.claimUtterance(this, [self = shared_from_this(), &worker] {
            self->report(worker, std::nullopt, error(Error::Kind::Ended, "The recognition was ended."));
        });
        decoder->useContextualStrings(contextualStrings);
        if (!decoder->startUtterance()) {
            worker.discardDecoder();
            report(worker, std::nullopt, error(Error::Kind::Failed, "The recognizer could not start."));
        }
    }

    // A cancelled session's queued audio is not decoded: the worker may be far
    // behind (the model loads at the first press) and the next job waits for it.
    void feed(PocketSphinxRecognizer::Worker& worker, const SpeechAudio::Samples& samples)
    {
        if (m_done || m_cancelled || samples.empty())
            return;
        SpeechDecoder* decoder = worker.loadedDecoder();
        if (!decoder || !decoder->process(samples.data(), samples.size())) {
            // Thrown away before the report, so that the next recognition loads a fresh decoder
            // instead of inheriting the failed one.
            worker.discardDecoder();
            report(worker, std::nullopt, error(Error::Kind::Failed, "The recognizer failed."));
            return;
        }
        m_decoded += samples.size();
        // Samples are counted, not chunks: with chunks of 0.04 s the sum passes 0.1 s at the
        // third, at 0.12 s, and starts again from zero. A single long chunk gives one partial
        // result at most.
        m_sinceHypothesis += samples.size();
        if (m_sinceHypothesis < partialStep)
            return;
        m_sinceHypothesis = 0;
        const QString text = decoder->hypothesis();
        if (text != m_lastPartial) {
            m_lastPartial = text;
            m_handler(Result{text, false}, std::nullopt);
        }
    }

    void finish(PocketSphinxRecognizer::Worker& worker)
    {
        if (m_done || m_cancelled)
            return;
        SpeechDecoder* decoder = worker.loadedDecoder();
        // No value means that the decoder failed, an empty text that it worked but found no words;
        // only a failure costs the decoder.
        const std::optional<QString> text = decoder ? decoder->endUtterance() : std::nullopt;
        if (!text) {
            worker.discardDecoder();
            report(worker, std::nullopt, error(Error::Kind::Failed, "The recognizer failed."));
        } else if (text->isEmpty()) {
            report(worker, std::nullopt, error(Error::Kind::NoSpeech, "No speech was recognised."));
        } else {
            report(worker, Result{*text, true}, std::nullopt);
        }
    }

    void fail(PocketSphinxRecognizer::Worker& worker, Error reason)
    {
        if (m_done)
            return;
        // Past the m_done check an open utterance is this session's own, since losing it to
        // another recognition would have set m_done. Left open, it would keep mayRelease false and
        // the decoder in memory.
        if (SpeechDecoder* decoder = worker.loadedDecoder(); decoder && decoder->inUtterance())
            decoder->endUtterance();
        report(worker, std::nullopt, std::move(reason));
    }

    void report(PocketSphinxRecognizer::Worker& worker, std::optional<Result> result, std::optional<Error> reason)
    {
        // From here on the session's queued jobs return early, so nothing follows the final result
        // or error.
        m_done = true;
        worker.releaseUtterance(this);
        m_handler(std::move(result), std::move(reason));
    }

    std::weak_ptr<PocketSphinxRecognizer::Worker> m_worker;
    SpeechRecognizer::ResultHandler m_handler;

    std::mutex m_audioMutex; // the caller's side
    SpeechAudio::Resampler m_resampler;
    bool m_audioEnded = false;
    std::atomic<bool> m_cancelled{false};
    // Samples handed to the worker, and those it has decoded.
    std::atomic<size_t> m_appended{0};
    std::atomic<size_t> m_decoded{0};

    bool m_done = false; // the worker's side
    size_t m_sinceHypothesis = 0;
    QString m_lastPartial;
};

// Cancelling only sets a flag. The job looks at it before it reads the file, before each piece and
// after decoding, and reports the cancellation itself; a cancel after the last look comes too late
// and the outcome still goes out.
class FileRecognition : public SpeechRecognizer::Recognition
{
public:
    void cancel() override { cancelled = true; }
    std::atomic<bool> cancelled{false};
};

} // namespace

PocketSphinxRecognizer::PocketSphinxRecognizer(Options options) : m_worker(std::make_shared<Worker>(std::move(options)))
{
}

PocketSphinxRecognizer::~PocketSphinxRecognizer() = default;

void PocketSphinxRecognizer::requestAuthorization(std::function<void(Authorization)> answer)
{
    // Nothing leaves the machine and nobody needs to be asked.
    answer(Authorization::Authorized);
}

SpeechRecognizer::Authorization PocketSphinxRecognizer::authorization() const
{
    return Authorization::Authorized;
}

bool PocketSphinxRecognizer::isAvailable() const
{
    return m_worker->isAvailable();
}

std::shared_ptr<SpeechRecognizer::LiveRecognition>
PocketSphinxRecognizer::startLive(const AudioFormat& format, const QStringList& contextualStrings,
                                  ResultHandler handler)
{
    // A null return is the whole answer here, without a call to the handler. recognizeFile instead
    // reports a model that cannot be loaded through its handler.
    if (!isAvailable() || !format.isValid())
        return nullptr;
    auto session = std::make_shared<LiveSession>(m_worker, std::move(handler));
    session->begin(contextualStrings);
    return session;
}

std::shared_ptr<SpeechRecognizer::Recognition>
PocketSphinxRecognizer::recognizeFile(const QString& path, const QStringList& contextualStrings, bool onDeviceOnly,
                                      ResultHandler handler)
{
    auto recognition = std::make_shared<FileRecognition>();
    m_worker->post([recognition, path, contextualStrings, handler = std::move(handler)](Worker& worker) {
        const auto ended = [&] { handler(std::nullopt, error(Error::Kind::Ended, "The recognition was cancelled.")); };
        if (recognition->cancelled)
            return ended();
        const std::optional<SpeechAudio::Samples> samples = SpeechAudio::decodeFile(path);
        if (!samples)
            return handler(std::nullopt, error(Error::Kind::Failed, "The recording cannot be read."));
        SpeechDecoder* decoder = worker.decoder(contextualStrings);
        if (!decoder)
            return handler(std::nullopt, error(Error::Kind::Failed, "The speech model could not be loaded."));
        // No callback is needed: the file is decoded within this one job, so no other recognition
        // can claim the utterance before its release.
        worker.claimUtterance(recognition.get(), nullptr);
        decoder->useContextualStrings(contextualStrings);
        bool ok = decoder->startUtterance();
        // A recording of 1.2 s goes in as pieces of 0.5, 0.5 and 0.2 s.
        for (size_t at = 0; ok && at < samples->size() && !recognition->cancelled; at += filePiece)
            ok = decoder->process(samples->data() + at, std::min(filePiece, samples->size() - at));
        const std::optional<QString> text = decoder->endUtterance();
        worker.releaseUtterance(recognition.get());
        if (recognition->cancelled)
            return ended();
        if (!ok || !text) {
            worker.discardDecoder();
            return handler(std::nullopt, error(Error::Kind::Failed, "The recognizer failed."));
        }
        if (text->isEmpty())
            return handler(std::nullopt, error(Error::Kind::NoSpeech, "No speech was recognised."));
        handler(Result{*text, true}, std::nullopt);
    });
    return recognition;
}

void PocketSphinxRecognizer::prepare(const QStringList& contextualStrings)
{
    // Without a decoder there is nothing to build: the recognition that loads it
    // brings its own strings, and the search is built once, with them.
    m_worker->post([contextualStrings](Worker& worker) {
        // Skipped while an utterance is open; the next recognition passes its own strings in any
        // case.
        if (SpeechDecoder* decoder = worker.loadedDecoder(); decoder && !decoder->inUtterance())
            decoder->useContextualStrings(contextualStrings);
    });
}

void PocketSphinxRecognizer::waitUntilIdle()
{
    m_worker->waitUntilIdle();
}

bool PocketSphinxRecognizer::hasDecoder() const
{
    return m_worker->hasDecoder();
}

bool PocketSphinxRecognizer::releaseTimed() const
{
    return m_worker->releaseTimed();
}
