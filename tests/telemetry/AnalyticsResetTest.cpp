/*
 * Checks that reset() on both recorders leaves nothing buffered and removes the buffer file, which
 * touch() creates beforehand. The voice recorder is reset from a second thread, and the effect
 * shows only once the event loop of its own thread has run.
 */
#include "telemetry/Analytics.h"
#include "telemetry/VoiceAnalytics.h"

#include "support/EventLoop.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

struct CountingVoiceAnalytics : VoiceAnalytics
{
    using VoiceAnalytics::VoiceAnalytics;
    // Gives each value that reset() has to clear a nonzero start, so a zero afterwards proves the
    // reset ran.
    void fill() { m_totalCalls = 5; m_localResolved = 4; m_llmCalls = 1; m_buffer.append(QJsonObject()); }
};

void touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[]");
}

} // namespace

TEST(AnalyticsReset, DeletesTheBufferFileAndToleratesAMissingOne)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(Analytics::bufferFileName);
    Analytics analytics(path);
    touch(path);
    analytics.reset();
    EXPECT_FALSE(QFile::exists(path));
    analytics.reset(); // nothing there any more: still fine
    EXPECT_EQ(analytics.bufferedCount(), 0);
}

TEST(VoiceAnalyticsReset, FromAnotherThreadItRunsOnTheRecordersThread)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(VoiceAnalytics::bufferFileName);
    CountingVoiceAnalytics voice(path);
    voice.fill();
    touch(path);

    QThread* worker = QThread::create([&] { voice.reset(); });
    worker->start();
    // Blocks without running this thread's event loop, so the queued reset cannot run before the
    // next check.
    worker->wait();
    delete worker;
    EXPECT_EQ(voice.totalCalls(), 5); // queued, not yet run
    ASSERT_TRUE(processEventsUntil([&] { return voice.totalCalls() == 0; }));
    EXPECT_EQ(voice.localResolved(), 0);
    EXPECT_EQ(voice.llmCalls(), 0);
    EXPECT_EQ(voice.bufferedCount(), 0);
    EXPECT_FALSE(QFile::exists(path));
}
