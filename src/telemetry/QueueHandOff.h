#pragma once

// Qt's event queue hands a queued call from one thread to another under its own
// lock, which ThreadSanitizer does not see when Qt is not built with it. These
// mark the hand-off for it; in any other build they are nothing.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
inline void handOffSent(void* channel)
{
    __tsan_release(channel);
}
inline void handOffReceived(void* channel)
{
    __tsan_acquire(channel);
}
#else
inline void handOffSent(void*) {}
inline void handOffReceived(void*) {}
#endif

#include <QObject>

#include <utility>

namespace QueueHandOff {
inline char channel; // what queued steps are handed over by
} // namespace QueueHandOff

// A step as it travels through a receiver's event queue: whatever was written to
// build it is handed over with it.
template <typename Step> struct HandedOver
{
    explicit HandedOver(Step s) : step(std::move(s)) { handOffSent(&QueueHandOff::channel); }
    HandedOver(HandedOver&& other) : step(std::move(other.step)) { handOffSent(&QueueHandOff::channel); }
    HandedOver(const HandedOver& other) : step(other.step) { handOffSent(&QueueHandOff::channel); }
    // Qt may free a step on the thread that posted it, after it ran on the receiver's.
    ~HandedOver() { handOffReceived(&QueueHandOff::channel); }
    void operator()()
    {
        handOffReceived(&QueueHandOff::channel);
        step();
        handOffSent(&QueueHandOff::channel);
    }
    Step step;
};

// Runs `step` on the receiver's thread, after everything queued there before it.
template <typename Step> void postStep(QObject* receiver, Step step)
{
    QMetaObject::invokeMethod(receiver, HandedOver<Step>(std::move(step)), Qt::QueuedConnection);
}
