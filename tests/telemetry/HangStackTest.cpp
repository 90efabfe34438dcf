#include "telemetry/CrashReporter.h"
#include "telemetry/StackSampler.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include <dlfcn.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

std::atomic<bool> g_waiting{false};
std::atomic<std::uintptr_t> g_returnsTo{0};

// Waits in the kernel for a byte; first says where it returns to, which is on the
// waiting thread's stack and nowhere else.
[[gnu::noinline]] void waitForByte(int fd)
{
    g_returnsTo = std::uintptr_t(__builtin_return_address(0));
    g_waiting = true;
    char byte = 0;
    while (::read(fd, &byte, 1) < 0 && errno == EINTR) {
    }
}

// The thread is asleep in the kernel (state "S" of its stat line).
bool asleep(pid_t tid)
{
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype afterName = line.lastIndexOf(')');
    return afterName >= 0 && line.mid(afterName + 2, 1) == "S";
}

} // namespace

// Sampled from another thread while it waits, the main thread's stack is its own:
// it begins where the main thread was stopped (in the C library's read, not in the
// handler that took the stack) and passes the caller of the waiting function, in
// the frame form of a crash report, with the test program among the binaries.
TEST(HangStack, IsTheSampledThreadsOwnInTheFormOfACrash)
{
    StackSampler sampler; // of this thread
    g_waiting = false;
    ASSERT_TRUE(sampler.isValid());
    const pid_t mainThread = ::gettid();
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    QJsonObject taken;
    std::thread watcher([&] {
        while (!g_waiting || !asleep(mainThread))
            std::this_thread::yield();
        taken = CrashReporter::stackProperties(sampler.sample(20s));
        [[maybe_unused]] const auto written = ::write(fds[1], "x", 1);
    });
    waitForByte(fds[0]);
    watcher.join();
    ::close(fds[0]);
    ::close(fds[1]);

    Dl_info caller{};
    ASSERT_TRUE(dladdr(reinterpret_cast<void*>(g_returnsTo.load()), &caller));
    ASSERT_EQ(QFileInfo(QFile::decodeName(caller.dli_fname)).fileName(), u"telemetry_tests");
    const QString callerFrame =
        QStringLiteral("telemetry_tests+0x%1").arg(g_returnsTo.load() - quintptr(caller.dli_fbase), 0, 16);

    const QJsonArray frames = taken.value(QStringLiteral("frames")).toArray();
    ASSERT_FALSE(frames.isEmpty());
    EXPECT_TRUE(frames.first().toString().startsWith(u"libc.so.6+0x")) << frames.first().toString().toStdString();
    EXPECT_TRUE(frames.contains(callerFrame)) << callerFrame.toStdString();
    static const QRegularExpression frameForm(QStringLiteral("^[^+]+\\+0x(0|[1-9a-f][0-9a-f]*)$"));
    for (const QJsonValue& frame : frames)
        EXPECT_TRUE(frameForm.match(frame.toString()).hasMatch()) << frame.toString().toStdString();

    const QJsonObject binaries = taken.value(QStringLiteral("binaries")).toObject();
    static const QRegularExpression buildId(QStringLiteral("^[0-9a-f]{2,40}$"));
    EXPECT_TRUE(buildId.match(binaries.value(QStringLiteral("telemetry_tests")).toString()).hasMatch())
        << QJsonDocument(binaries).toJson().toStdString();
    EXPECT_TRUE(binaries.contains(QStringLiteral("libc.so.6")));
}
