/*
 * Passes one fully filled record through VoiceAnalyticsLog into a VoiceAnalytics buffer and
 * compares what arrives field by field. The recorder is built without a backend context, so the
 * test stays with the buffer and its counters.
 */
#include "telemetry/VoiceAnalyticsLog.h"
#include "telemetry/VoiceAnalytics.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// The voice engine's record reaches the buffer whole; id and timestamp are the recorder's.
TEST(VoiceAnalyticsLogTest, ARecordBecomesOneEntry)
{
    QTemporaryDir dir;
    VoiceAnalytics analytics(dir.filePath(VoiceAnalytics::bufferFileName));
    VoiceAnalyticsLog log(analytics);
    // The values differ from field to field, so a swap would show: 12 against 340 for the two
    // durations, true against false for the two flags.
    const VoiceCommandRecord record{u"ID"_s,
                                    u"2025-03-04T09:00:00Z"_s,
                                    u"start writing the report"_s,
                                    u"start"_s,
                                    u"Writing the report"_s,
                                    u"keyword"_s,
                                    0.9,
                                    true,
                                    false,
                                    12,
                                    340,
                                    8192};
    log.record(record);

    ASSERT_EQ(analytics.buffered().size(), 1);
    const VoiceCommandRecord& e = analytics.buffered().first();
    EXPECT_EQ(e.transcript, record.transcript);
    EXPECT_EQ(e.action, record.action);
    EXPECT_EQ(e.taskTitle, record.taskTitle);
    EXPECT_EQ(e.method, record.method);
    EXPECT_EQ(e.confidence, record.confidence);
    EXPECT_EQ(e.resolvedLocally, record.resolvedLocally);
    EXPECT_EQ(e.llmFallback, record.llmFallback);
    EXPECT_EQ(e.latencyMs, record.latencyMs);
    EXPECT_EQ(e.transcribeMs, record.transcribeMs);
    EXPECT_EQ(e.audioBytes, record.audioBytes);
    // Not compared with the "ID" passed in, since the recorder sets its own.
    EXPECT_FALSE(e.id.isEmpty());
    EXPECT_EQ(analytics.totalCalls(), 1);
    // The record has resolvedLocally set, so the single call counts here as well.
    EXPECT_EQ(analytics.localResolved(), 1);
}
