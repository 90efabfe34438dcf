#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include <pthread.h>

// Takes the call stack of one thread of this process from another thread: a
// real-time signal of its own interrupts the thread for as long as its handler
// copies the return addresses into a buffer set aside beforehand. Naming the
// binaries is left to the caller, outside the handler. One sample at a time per
// process; the sampled thread goes on as if nothing had happened (system calls
// are restarted).
class StackSampler
{
public:
    // Samples the thread that makes it. False from isValid() when no real-time
    // signal is free for the handler.
    StackSampler();

    bool isValid() const { return m_valid; }
    // The thread's return addresses, innermost first; empty when it did not answer
    // within `timeout` (it is stuck in the kernel, or holds the signal back).
    std::vector<std::uintptr_t> sample(std::chrono::milliseconds timeout) const;

private:
    pthread_t m_thread;
    bool m_valid = false;
};
