#include "telemetry/StackSampler.h"

#include "telemetry/CrashSignals.h"

#include <execinfo.h>
#include <semaphore.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <mutex>

namespace {

// Asked: a signal is on its way; Writing: the handler fills the buffer; Written:
// it has, and said so. A sampler that gives up takes Asked back to Idle, so a late
// signal finds nothing to do.
enum State : int { Idle, Asked, Writing, Written };

// What the handler touches, all ready before the first signal can come.
std::atomic<int> g_state{Idle};
std::uintptr_t g_addresses[CrashSignals::maxFrames];
int g_count = 0;
sem_t g_answered;
std::mutex g_sampling;

void onSample(int, siginfo_t*, void* context)
{
    const int savedErrno = errno;
    int asked = Asked;
    if (g_state.compare_exchange_strong(asked, Writing, std::memory_order_acquire)) {
        g_count = CrashSignals::captureStack(context, g_addresses, CrashSignals::maxFrames);
        g_state.store(Written, std::memory_order_release);
        sem_post(&g_answered);
    }
    errno = savedErrno;
}

// The first real-time signal nobody handles, now ours; 0 when none is free.
int installHandler()
{
    sem_init(&g_answered, 0, 0);
    // The unwinder loads itself on first use, which must not happen in the handler.
    void* warm[4];
    backtrace(warm, 4);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
        struct sigaction old
        {};
        if (sigaction(signal, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL)
            continue;
        struct sigaction action
        {};
        action.sa_sigaction = onSample;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        if (sigaction(signal, &action, nullptr) == 0)
            return signal;
    }
    return 0;
}

int samplingSignal()
{
    static const int signal = installHandler();
    return signal;
}

timespec monotonicAfter(std::chrono::milliseconds delay)
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(delay).count() + t.tv_nsec;
    t.tv_sec += time_t(ns / 1000000000);
    t.tv_nsec = long(ns % 1000000000);
    return t;
}

} // namespace

StackSampler::StackSampler() : m_thread(pthread_self()), m_valid(samplingSignal() != 0) {}

std::vector<std::uintptr_t> StackSampler::sample(std::chrono::milliseconds timeout) const
{
    if (!m_valid)
        return {};
    const std::lock_guard lock(g_sampling);
    g_state.store(Asked);
    if (pthread_kill(m_thread, samplingSignal()) != 0) {
        g_state.store(Idle);
        return {};
    }
    const timespec deadline = monotonicAfter(timeout);
    while (sem_clockwait(&g_answered, CLOCK_MONOTONIC, &deadline) != 0) {
        if (errno == EINTR)
            continue;
        int asked = Asked;
        if (g_state.compare_exchange_strong(asked, Idle))
            return {};
        // The handler has begun: it is done in a moment.
        while (sem_wait(&g_answered) != 0) {
        }
        break;
    }
    std::vector<std::uintptr_t> addresses;
    if (g_state.load(std::memory_order_acquire) == Written)
        addresses.assign(g_addresses, g_addresses + g_count);
    g_state.store(Idle);
    return addresses;
}
