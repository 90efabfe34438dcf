/*
 * Checks how crash and hang traces become events, without a real crash. The fixture's tests write
 * a breadcrumb or hang record into a temporary folder, or pass a call stack tree directly, and
 * read the resulting events back from the recorder's buffer. The CrashPayload tests call the
 * static size-capping functions alone and compare them with a slow, plain version of the same
 * rule. The watchdog test passes its own times instead of waiting. Tests that loop over cases on
 * the fixture reset the recorder before each case, since they count events.
 */
#include "telemetry/CrashReporter.h"
#include "telemetry/Analytics.h"
#include "telemetry/HangWatchdog.h"

#include "support/LogCapture.h"
#include "support/SparseFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <future>

using namespace std::chrono_literals;

namespace {

// A reporter over a temporary folder whose events land in a recorder without a backend.
struct ReporterFixture : ::testing::Test
{
    // The order of these members matters: the recorder needs the folder's path and the reporter
    // holds a pointer to the recorder, so they are built in this order and destroyed in reverse.
    QTemporaryDir dir;
    Analytics analytics{dir.filePath(Analytics::bufferFileName)};
    CrashReporter reporter{{&analytics, dir.path(), QStringLiteral("1.2.0"), QStringLiteral("42")}};

    // Replaces any file of that name; the bytes are flushed and the file closed when the QFile
    // goes out of scope, before the reporter looks for it.
    void write(const QString& name, const QByteArray& bytes)
    {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // An empty name returns the events of all names. The properties are parsed back from the JSON
    // text the recorder keeps, so the tests see them in the form in which they are buffered.
    QList<QJsonObject> events(const QString& name = QString()) const
    {
        QList<QJsonObject> out;
        for (const Analytics::Entry& e : analytics.buffered()) {
            if (name.isEmpty() || e.event == name)
                out.append(QJsonDocument::fromJson(e.propsJSON.toUtf8()).object());
        }
        return out;
    }
    static QJsonObject frame(const QString& name, qint64 offset, qint64 samples, const QJsonArray& below = {})
    {
        QJsonObject f{{QStringLiteral("binaryName"), name},
                      {QStringLiteral("binaryUUID"), name + QStringLiteral("-uuid")},
                      {QStringLiteral("offsetIntoBinaryTextSegment"), offset},
                      {QStringLiteral("sampleCount"), samples}};
        // A frame with nothing below it has no subFrames key at all, which makes it the end of its
        // branch.
        if (!below.isEmpty())
            f.insert(QStringLiteral("subFrames"), below);
        return f;
    }
    static QByteArray tree(const QJsonArray& stacks)
    {
        return QJsonDocument(QJsonObject{{QStringLiteral("callStacks"), stacks}}).toJson();
    }
};

QStringList numbered(int count, int length)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines.append(QStringLiteral("%1").arg(i, length, 10, QLatin1Char('0')));
    return lines;
}

QJsonArray frameTexts(int count, int length)
{
    return QJsonArray::fromStringList(numbered(count, length));
}

} // namespace

TEST(CrashBreadcrumb, KeepsFortyFramesOfAHundredSixtyCharactersAndAnEightyCharacterName)
{
    const QJsonObject crumb = CrashReporter::breadcrumb(QString(100, u'n'), numbered(60, 200));
    EXPECT_EQ(crumb.value(QStringLiteral("exceptionName")).toString(), QString(80, u'n'));
    const QJsonArray frames = crumb.value(QStringLiteral("frames")).toArray();
    ASSERT_EQ(frames.size(), 40);
    EXPECT_EQ(frames[0].toString().size(), 160);
    EXPECT_EQ(frames[39].toString(), numbered(40, 200)[39].left(160));
    // 20 characters is the length of a UTC time to the second, such as 2025-03-04T09:15:02Z.
    EXPECT_EQ(crumb.value(QStringLiteral("ts")).toString().size(), 20);
    // A character is never split at the cut.
    const QString emoji = QString(159, u'x') + QStringLiteral("\U0001F600") + QStringLiteral("tail");
    // The emoji is the 160th character but takes two UTF-16 units, so the kept text has a QString
    // size of 161. Cutting at 160 units would leave half of a surrogate pair.
    const QJsonObject cut = CrashReporter::breadcrumb(QStringLiteral("E"), {emoji});
    EXPECT_EQ(cut.value(QStringLiteral("frames")).toArray()[0].toString(),
              QString(159, u'x') + QStringLiteral("\U0001F600"));
}

TEST_F(ReporterFixture, ABreadcrumbIsReportedOnceAndDamageSilently)
{
    struct Case
    {
        QByteArray breadcrumb; // empty: none
        int events;
        bool frames;
    };
    // In order: no file, valid JSON that is not an object, a breadcrumb without frames, and a
    // complete one. A breadcrumb without frames still counts as a crash; a list does not.
    const QList<Case> cases = {
        {{}, 0, false},
        {R"(["a list"])", 0, false},
        {R"({"ts": "2025-03-04T09:15:02Z", "exceptionName": "std::runtime_error"})", 1, false},
        {R"({"ts": "2025-03-04T09:15:02Z", "exceptionName": "E", "frames": ["a+0x1", "b+0x2"]})", 1, true},
    };
    for (const Case& c : cases) {
        analytics.reset();
        if (!c.breadcrumb.isEmpty())
            write(CrashReporter::breadcrumbFileName, c.breadcrumb);
        reporter.reportPendingCrash();
        reporter.reportPendingCrash(); // the next launch finds nothing more
        // This holds for the damaged breadcrumb too: it is removed without an event, so it cannot
        // come back at each launch.
        EXPECT_FALSE(QFile::exists(reporter.breadcrumbPath()));
        const auto crashes = events(QStringLiteral("crash"));
        ASSERT_EQ(crashes.size(), c.events) << c.breadcrumb.constData();
        if (crashes.isEmpty())
            continue;
        const QJsonObject p = crashes.first();
        EXPECT_EQ(p.value(QStringLiteral("source")).toString(), u"nsexception");
        EXPECT_EQ(p.value(QStringLiteral("crashedAt")).toString(), u"2025-03-04T09:15:02Z");
        EXPECT_EQ(p.value(QStringLiteral("appVersion")).toString(), u"1.2.0");
        EXPECT_EQ(p.value(QStringLiteral("build")).toString(), u"42");
        EXPECT_TRUE(p.value(QStringLiteral("os")).toString().startsWith(u"Linux "));
        EXPECT_FALSE(p.contains(QStringLiteral("arch"))); // no metadata for this source
        EXPECT_EQ(p.contains(QStringLiteral("frames")), c.frames);
        EXPECT_FALSE(p.contains(QStringLiteral("framesTruncated")));
    }
}

TEST_F(ReporterFixture, TheCallStackFollowsTheBusiestFramesDownToForty)
{
    // Not thread-attributed anywhere: the first stack. Equal counts: the earlier frame.
    const QJsonArray deep = [] {
        // Built from the innermost frame outwards: lib59 has nothing below it, and each pass wraps
        // the level before, ending with lib2 on the outside. That gives a chain of 58 frames.
        QJsonArray level;
        for (int i = 59; i >= 2; --i)
            level = QJsonArray{frame(QStringLiteral("lib%1").arg(i), i, 1, level)};
        return level;
    }();
    const QJsonObject other{{QStringLiteral("callStackRootFrames"), QJsonArray{frame("other", 1, 9)}}};
    // "app" and "late" tie at 2 samples, so the earlier one wins; below it "y" with 3 beats "x"
    // with 1. The path is app, y, lib2 and on to lib59, 60 frames, of which the first 40 end at
    // lib39. "other" has 9 samples but sits in the second stack, so it is not looked at.
    const QJsonArray roots{frame("app", 0x1a, 2, QJsonArray{frame("x", 1, 1), frame("y", 2, 3, deep)}),
                           frame("late", 3, 2)};
    const QJsonObject first{{QStringLiteral("callStackRootFrames"), roots}};
    QJsonObject bare{{QStringLiteral("sampleCount"), 5}};
    reporter.flattenCallStackTree(QStringLiteral("crash"), {}, tree({first, other}));
    reporter.flattenCallStackTree(QStringLiteral("hang"), {},
                                  tree({QJsonObject{{QStringLiteral("callStackRootFrames"), QJsonArray{bare}}}}));
    // An unreadable tree costs the event its frames, not the event itself.
    reporter.flattenCallStackTree(QStringLiteral("hang"), {}, "not json");

    const auto crash = events(QStringLiteral("crash")).first();
    const QJsonArray frames = crash.value(QStringLiteral("frames")).toArray();
    ASSERT_EQ(frames.size(), 40);
    EXPECT_EQ(frames[0].toString(), u"app+0x1a");
    EXPECT_EQ(frames[1].toString(), u"y+0x2");
    EXPECT_EQ(frames[2].toString(), u"lib2+0x2");
    EXPECT_FALSE(crash.contains(QStringLiteral("framesTruncated"))); // the depth cap is no truncation
    EXPECT_EQ(crash.value(QStringLiteral("binaries")).toObject().value(QStringLiteral("app")).toString(), u"app-uuid");

    const auto hangs = events(QStringLiteral("hang"));
    ASSERT_EQ(hangs.size(), 2);
    // A frame without a name or offset keeps its place as "?+0x0" instead of being dropped.
    EXPECT_EQ(hangs[0].value(QStringLiteral("frames")).toArray(), QJsonArray{QStringLiteral("?+0x0")});
    EXPECT_FALSE(hangs[1].contains(QStringLiteral("frames")));
}

TEST(CrashPayload, IsCutToTheCapFramesFirstThenBinariesThenTheRest)
{
    const QJsonObject binaries{{QStringLiteral("app"), QString(200, u'u')}};
    auto size = [](const QJsonObject& p) { return QJsonDocument(p).toJson(QJsonDocument::Compact).size(); };

    // Exactly at the cap: untouched.
    QJsonObject props{{QStringLiteral("pad"), QString()}};
    const qsizetype base = CrashReporter::payloadSize(props, frameTexts(10, 20), binaries);
    // Each "p" adds exactly one byte to the compact JSON, so padding by the limit minus the size
    // with an empty pad lands on the limit itself. A payload of that size must pass uncut.
    props[QStringLiteral("pad")] = QString(CrashReporter::payloadLimit - base, u'p');
    const QJsonObject atCap = CrashReporter::cappedProperties(props, frameTexts(10, 20), binaries);
    EXPECT_EQ(size(atCap), CrashReporter::payloadLimit);
    EXPECT_EQ(atCap.value(QStringLiteral("frames")).toArray().size(), 10);
    EXPECT_FALSE(atCap.contains(QStringLiteral("framesTruncated")));

    // Huge properties: down to three frames, then the binaries, then no frames.
    QJsonObject huge{{QStringLiteral("pad"), QString(3600, u'p')}};
    // Even three frames without the binaries do not fit beside this padding, so all the steps of
    // the cut are taken. The flag stays, to tell a stack that was cut away from one that was not
    // there.
    const QJsonObject none = CrashReporter::cappedProperties(huge, frameTexts(10, 20), binaries);
    EXPECT_FALSE(none.contains(QStringLiteral("frames")));
    EXPECT_FALSE(none.contains(QStringLiteral("binaries")));
    EXPECT_EQ(none.value(QStringLiteral("framesTruncated")), QJsonValue(true));
    // One byte too many with three frames and the binaries: the binaries go.
    const qsizetype withThree =
        CrashReporter::payloadSize({{QStringLiteral("pad"), QString()}}, frameTexts(3, 20), binaries);
    // Dropping the binaries frees more than 200 bytes, far more than the one byte in excess and
    // the 23 bytes that the framesTruncated entry adds, so the three frames can stay.
    QJsonObject middling{{QStringLiteral("pad"), QString(CrashReporter::payloadLimit - withThree + 1, u'p')}};
    const QJsonObject three = CrashReporter::cappedProperties(middling, frameTexts(10, 20), binaries);
    EXPECT_EQ(three.value(QStringLiteral("frames")).toArray().size(), 3);
    EXPECT_FALSE(three.contains(QStringLiteral("binaries")));
}

TEST(CrashPayload, ATruncatedPayloadStillFitsTheCap)
{
    // Whatever the padding, a payload whose frames were cut never exceeds the
    // cap once it says so.
    for (int pad = 3000; pad < 3100; ++pad) {
        const QJsonObject props{{QStringLiteral("pad"), QString(pad, u'p')}};
        const QJsonObject capped = CrashReporter::cappedProperties(props, frameTexts(40, 20), {});
        ASSERT_TRUE(capped.contains(QStringLiteral("framesTruncated"))) << pad;
        EXPECT_LE(QJsonDocument(capped).toJson(QJsonDocument::Compact).size(), CrashReporter::payloadLimit) << pad;
    }
}

namespace {

// Frames dropped one at a time from the end, measuring the whole payload after
// each, then the binaries, then every frame: the rule the cut must give, however
// it gets there.
QJsonObject cutOneByOne(const QJsonObject& props, QJsonArray frames, QJsonObject binaries)
{
    // The count before any cut: the flag is added only when fewer frames than this remain, so an
    // empty stack is not marked as truncated, and the flag's own bytes are part of each
    // measurement.
    const qsizetype given = frames.size();
    const auto withStack = [&] {
        QJsonObject all = props;
        if (!frames.isEmpty())
            all.insert(QStringLiteral("frames"), frames);
        if (!binaries.isEmpty())
            all.insert(QStringLiteral("binaries"), binaries);
        if (frames.size() < given)
            all.insert(QStringLiteral("framesTruncated"), true);
        return all;
    };
    // Each pass removes something or leaves the loop. Ten frames shrink to three one at a time,
    // then the binaries go, then the three together. Properties that are too large by themselves
    // end at the break and are returned over the limit.
    while (QJsonDocument(withStack()).toJson(QJsonDocument::Compact).size() > CrashReporter::payloadLimit) {
        if (frames.size() >= 4)
            frames.removeLast();
        else if (!binaries.isEmpty())
            binaries = {};
        else if (!frames.isEmpty())
            frames = {};
        else
            break;
    }
    return withStack();
}

} // namespace

TEST(CrashPayload, ManyFramesAreCutAsDroppingThemOneByOneWould)
{
    // Ten UTF-16 units that take 20 bytes in JSON: the quote and backslash are escaped to two
    // bytes each, the control character to six, and the last two characters take two and four
    // bytes in UTF-8. A size counted in characters would be wrong here.
    const QString awkward = QStringLiteral("a\"b\\c\x01z\u00e9\U0001F600");
    // With escapes on, two of every three frames get the awkward text, so neighbouring frames
    // differ in size and the cut cannot be worked out from one frame's length.
    const auto frames = [&](int count, int length, bool escapes) {
        QJsonArray out;
        for (int i = 0; i < count; ++i)
            out.append(QStringLiteral("%1").arg(i, length, 10, QLatin1Char('0'))
                       + (escapes && i % 3 ? awkward : QString()));
        return out;
    };
    const QJsonObject binaries{{QStringLiteral("app"), QString(200, u'u')},
                               {QStringLiteral("libc"), QStringLiteral("c")}};
    struct Case
    {
        int count;
        int length;
        bool escapes;
        int pad;
        bool binaries;
    };
    // The counts 0, 3 and 4 lie around the point where single frames stop being dropped; the
    // others vary frame length, padding, escapes and binaries, up to stacks of over a thousand
    // frames.
    const Case cases[] = {
        {0, 20, false, 0, true},      {3, 20, false, 3400, true},  {4, 20, false, 3400, true},
        {10, 20, false, 0, true},     {40, 160, false, 0, true},   {40, 160, true, 0, true},
        {40, 160, true, 2000, false}, {41, 5, false, 3300, true},  {200, 210, true, 0, true},
        {1166, 1, false, 0, false},   {1167, 1, false, 0, false},  {1300, 1, true, 0, true},
        {600, 3, false, 10, false},   {50, 60, false, 3600, true}, {12, 300, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << " frames of " << c.length << ", pad " << c.pad);
        const QJsonObject props{{QStringLiteral("source"), QStringLiteral("nsexception")},
                                {QStringLiteral("pad"), QString(c.pad, u'p')}};
        const QJsonArray given = frames(c.count, c.length, c.escapes);
        const QJsonObject b = c.binaries ? binaries : QJsonObject();
        // Whole objects are compared, so the frames kept, the binaries, the flag and the other
        // properties all have to agree.
        EXPECT_EQ(CrashReporter::cappedProperties(props, given, b), cutOneByOne(props, given, b));
    }
}

TEST(HangWatchdog, AHangIsRecordedWhileItLastsAndReportedWhenItEnds)
{
    QTemporaryDir dir;
    const QString record = dir.filePath(CrashReporter::hangRecordFileName);
    QList<std::chrono::milliseconds> ended;
    HangWatchdog watchdog({record,
                           {{QStringLiteral("build"), QStringLiteral("42")}},
                           2000ms,
                           250ms,
                           [&](std::chrono::milliseconds length, const QJsonObject&) { ended.append(length); }});
    // The hang is counted from this beat. At 2999 ms it has lasted 1999 ms, one short of the
    // threshold; at 3000 ms it has lasted exactly 2000 ms, which already counts.
    watchdog.beat(1000ms);
    watchdog.check(2999ms);
    EXPECT_FALSE(QFile::exists(record)); // under the threshold
    watchdog.check(3000ms);
    watchdog.check(4500ms);
    const auto kept = HangWatchdog::readRecord(record);
    ASSERT_TRUE(kept);
    // The later check replaced the record's length: 4500 - 1000 = 3500 ms. If the process died
    // now, the record would hold the hang as last measured.
    EXPECT_EQ(kept->first, 3500ms);
    EXPECT_EQ(kept->second.value(QStringLiteral("build")).toString(), u"42");
    watchdog.beat(4600ms);
    // The reported length runs from beat to beat, 4600 - 1000 = 3600 ms, not up to the last check.
    // The record goes at the same time, or the next launch would report this hang again.
    EXPECT_EQ(ended, (QList<std::chrono::milliseconds>{3600ms}));
    EXPECT_FALSE(QFile::exists(record));
    // Only 200 ms after the last beat, so no second hang is reported.
    watchdog.beat(4800ms);
    EXPECT_EQ(ended.size(), 1);
}

TEST_F(ReporterFixture, AHangRecordBecomesAHangEventRoundedToATenth)
{
    // 1250 ms is 12.5 tenths and rounds up to 1.3 s; 2049 ms rounds down to 2.0. A hang of 40 ms
    // rounds to 0.0 and is still reported.
    for (const auto& [ms, seconds] : QList<std::pair<int, double>>{{1250, 1.3}, {40, 0.0}, {2049, 2.0}}) {
        analytics.reset();
        write(
            CrashReporter::hangRecordFileName,
            QStringLiteral(R"({"hangMs": %1, "build": "41", "os": "Linux 6.1.0", "arch": "x86_64"})").arg(ms).toUtf8());
        reporter.reportPendingCrash();
        const auto hangs = events(QStringLiteral("hang"));
        ASSERT_EQ(hangs.size(), 1);
        EXPECT_EQ(hangs[0].value(QStringLiteral("hangSeconds")).toDouble(), seconds) << ms;
        EXPECT_EQ(hangs[0].value(QStringLiteral("source")).toString(), u"metrickit");
        // The build comes from the record, 41, and not from the reporter, which was made with 42:
        // the app may have been updated between the hang and this launch.
        EXPECT_EQ(hangs[0].value(QStringLiteral("build")).toString(), u"41");
        EXPECT_EQ(hangs[0].value(QStringLiteral("arch")).toString(), u"x86_64");
        EXPECT_FALSE(QFile::exists(reporter.hangRecordPath()));
    }
}

// The stack a hang record keeps goes out with its hang; a stack that is not in the
// reporter's form is left out, not the hang.
TEST_F(ReporterFixture, AHangRecordSendsTheStackItKeeps)
{
    const struct
    {
        const char* name;
        QByteArray stack;
        QJsonValue frames;
        QJsonValue binaries;
    } cases[] = {
        {"kept", R"("frames": ["libc.so.6+0x10f6e4", "pendro+0x2a"], "binaries": {"pendro": "0a1b"})",
         QJsonArray{QStringLiteral("libc.so.6+0x10f6e4"), QStringLiteral("pendro+0x2a")},
         QJsonObject{{QStringLiteral("pendro"), QStringLiteral("0a1b")}}},
        {"none", "", QJsonValue::Undefined, QJsonValue::Undefined},
        {"damaged", R"("frames": ["pendro+0x2a", 7], "binaries": {"pendro": 1})", QJsonValue::Undefined,
         QJsonValue::Undefined},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        analytics.reset();
        // Left without its closing brace, so that the stack's members can be appended; the brace
        // is added when the file is written.
        QByteArray record = R"({"hangMs": 2500, "build": "41", "os": "Linux 6.1.0", "arch": "x86_64")";
        if (!c.stack.isEmpty())
            record += ", " + c.stack;
        write(CrashReporter::hangRecordFileName, record + "}");
        reporter.reportPendingCrash();
        const auto hangs = events(QStringLiteral("hang"));
        ASSERT_EQ(hangs.size(), 1);
        EXPECT_EQ(hangs[0].value(QStringLiteral("hangSeconds")).toDouble(), 2.5);
        EXPECT_EQ(hangs[0].value(QStringLiteral("frames")), c.frames);
        EXPECT_EQ(hangs[0].value(QStringLiteral("binaries")), c.binaries);
    }
}

// A breadcrumb of 20,000 well-formed frames: the launch takes the file at once and
// goes on while the product recorder's thread is still busy; the report, made
// there, is cut to the cap from the first frames.
TEST_F(ReporterFixture, ABreadcrumbOfTwentyThousandFramesIsTakenAtOnceAndReportedCut)
{
    QJsonArray frames;
    // Each frame has 210 characters: five digits, a space and 204 letters. With quotes and comma
    // that is 213 bytes, or about 4 MB for the whole file. The number in front makes every frame
    // different, so the checks below can tell which ones were kept.
    for (int i = 0; i < 20000; ++i)
        frames.append(QStringLiteral("%1 ").arg(i, 5, 10, QLatin1Char('0')) + QString(204, u'f'));
    write(CrashReporter::breadcrumbFileName,
          QJsonDocument(QJsonObject{{QStringLiteral("ts"), QStringLiteral("2025-03-04T09:15:02Z")},
                                    {QStringLiteral("exceptionName"), QStringLiteral("std::bad_alloc")},
                                    {QStringLiteral("frames"), frames}})
              .toJson(QJsonDocument::Compact));

    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Occupies the recorder's thread until the promise is fulfilled. The report made after it has
    // to wait its turn, so a reportPendingCrash() that waited for its own report would never
    // return, as the release comes only afterwards.
    analytics.logWhenMade(QStringLiteral("held"), [released]() -> std::optional<QJsonObject> {
        released.wait();
        return std::nullopt;
    });
    reporter.reportPendingCrash(); // returns while the recorder's thread is held
    EXPECT_FALSE(QFile::exists(reporter.breadcrumbPath()));
    release.set_value();

    const auto crashes = events(QStringLiteral("crash"));
    ASSERT_EQ(crashes.size(), 1);
    const QJsonObject& p = crashes.first();
    EXPECT_EQ(p.value(QStringLiteral("exceptionName")).toString(), u"std::bad_alloc");
    EXPECT_EQ(p.value(QStringLiteral("framesTruncated")), QJsonValue(true));
    const QJsonArray sent = p.value(QStringLiteral("frames")).toArray();
    // With at least four frames the cut stopped while dropping single frames, so the comparison
    // with one more frame below measures that step.
    ASSERT_GE(sent.size(), 4);
    EXPECT_EQ(sent.first(), frames.first());
    // The last frame sent equals the one at the same index in the breadcrumb, as expected when
    // frames are dropped from the end.
    EXPECT_EQ(sent.last(), frames.at(sent.size() - 1));
    EXPECT_LE(QJsonDocument(p).toJson(QJsonDocument::Compact).size(), CrashReporter::payloadLimit);
    // The same payload with the next frame put back has to exceed the limit; otherwise the cut
    // would have removed more than needed.
    QJsonObject oneMore = p;
    QJsonArray more = sent;
    more.append(frames.at(sent.size()));
    oneMore.insert(QStringLiteral("frames"), more);
    EXPECT_GT(QJsonDocument(oneMore).toJson(QJsonDocument::Compact).size(), CrashReporter::payloadLimit)
        << "as many frames as fit";
}

// A breadcrumb or hang record far larger than any this app writes (1 GB, most of
// it never written) is removed without being read and reports nothing.
TEST_F(ReporterFixture, ACrashFileTooLargeToBeOursIsRemovedUnread)
{
    // 1 << 30 bytes is 1 GiB; the cast makes the shift a 64-bit one.
    const qint64 huge = qint64(1) << 30;
    const QStringList paths{reporter.breadcrumbPath(), reporter.hangRecordPath(), reporter.signalRecordPath()};
    for (const QString& path : paths)
        ASSERT_TRUE(makeSparseFile(path, huge));
    // Peak memory does not fall when memory is freed, so even a file that was read and released at
    // once would show. The allowed growth, 256 << 20 or 256 MiB, is a quarter of one file.
    const qint64 memoryBefore = peakMemory();
    // Capturing has to begin before the call, since each path must appear in exactly one log line.
    const LogCapture log;
    reporter.reportPendingCrash();
    for (const QString& path : paths) {
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
        EXPECT_EQ(log.lines().filter(path).size(), 1) << "told once: " << path.toStdString();
    }
    EXPECT_TRUE(events().isEmpty());
    EXPECT_LT(peakMemory() - memoryBefore, 256 << 20);
}
