/*
 * Records how a run failed and turns what an earlier run left behind into "crash" and "hang"
 * events. Once installed, an uncaught exception leaves a breadcrumb file, a fatal signal leaves a
 * record, and a watchdog samples the main thread's stack during a hang, reporting it when it ends
 * or leaving a record. At a later launch reportPendingCrash() takes each of the three files,
 * removes it and logs what it could read. Stacks from all of these pass through
 * cappedProperties(), which trims them towards payloadLimit.
 */
#include "telemetry/CrashReporter.h"

#include "platform/AtomicFile.h"
#include "platform/JsonFields.h"
#include "telemetry/Analytics.h"
#include "telemetry/CrashSignals.h"
#include "telemetry/HangWatchdog.h"
#include "telemetry/StackSampler.h"
#include "telemetry/TelemetryText.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSysInfo>

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <type_traits>

Q_DECLARE_LOGGING_CATEGORY(lcAnalytics)

namespace {

// The reporter that the terminate handler writes through, atomic because any thread may be the one
// that terminates. Null before install() and after that reporter is destroyed; the handler then
// records nothing.
std::atomic<const CrashReporter*> g_reporter{nullptr};
std::terminate_handler g_previousTerminate = nullptr;

// How long the watchdog waits for the main thread to hand over its stack; one in
// the kernel that long is asked again at the next look.
constexpr std::chrono::milliseconds sampleWait{250};

QString orUnknown(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("?") : text;
}

// "Linux " and the kernel's version number: its leading digits and the dotted groups
// of digits after them ("6.1.0" of "6.1.0-13-amd64").
QString currentOs()
{
    const QString kernel = QSysInfo::kernelVersion();
    const auto digitsFrom = [&kernel](qsizetype i) {
        while (i < kernel.size() && kernel[i].isDigit())
            ++i;
        return i;
    };
    // For "6.1.0-13-amd64" the end moves from 1 to 3 to 5 and stops at the dash. A kernel version
    // without a leading digit leaves it at 0, and the text is just "Linux ".
    qsizetype end = digitsFrom(0);
    while (end > 0 && end < kernel.size() && kernel[end] == u'.') {
        // A dot with no digit after it is not taken: "6.1.x" gives "6.1".
        const qsizetype next = digitsFrom(end + 1);
        if (next == end + 1)
            break;
        end = next;
    }
    return QStringLiteral("Linux ") + kernel.left(end);
}

QString exceptionTypeName()
{
    // There is no current exception when std::terminate was called directly, for instance.
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (!type)
        return QStringLiteral("std::terminate");
    int status = 0;
    // The demangled name is allocated with malloc and must be freed here. On failure it is null:
    // the mangled name is used instead, and freeing null does nothing.
    char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    const QString name = QString::fromUtf8(demangled ? demangled : type->name());
    std::free(demangled);
    return name;
}

// "<binary>+0x<offset>", and the symbol when the binary exports one.
QStringList currentSymbolLines()
{
    // Holds 8 more addresses than a breadcrumb keeps; breadcrumb() cuts the list to frameLimit.
    void* stack[CrashReporter::frameLimit + 8];
    const int depth = backtrace(stack, CrashReporter::frameLimit + 8);
    QStringList lines;
    for (int i = 1; i < depth; ++i) { // 0 is the handler itself
        Dl_info info{};
        // An address in no known binary is written as it is, so its line differs between runs when
        // the code is loaded elsewhere.
        if (!dladdr(stack[i], &info) || !info.dli_fname) {
            lines.append(QStringLiteral("?+0x%1").arg(quintptr(stack[i]), 0, 16));
            continue;
        }
        // The offset counts from where the binary was loaded, so it stays the same wherever that
        // is: address 0x7f0000001234 in a library loaded at 0x7f0000000000 gives "+0x1234".
        const QString binary = QFile::decodeName(info.dli_fname).section(u'/', -1);
        QString line = QStringLiteral("%1+0x%2").arg(binary).arg(quintptr(stack[i]) - quintptr(info.dli_fbase), 0, 16);
        if (info.dli_sname)
            line += QStringLiteral(" %1+0x%2")
                        .arg(QString::fromUtf8(info.dli_sname))
                        .arg(quintptr(stack[i]) - quintptr(info.dli_saddr), 0, 16);
        lines.append(line);
    }
    return lines;
}

[[noreturn]] void onTerminate()
{
    // The breadcrumb is written before the previous handler runs, as that one is not expected to
    // return. Should it return after all, the abort below still ends the process.
    if (const CrashReporter* reporter = g_reporter.load())
        reporter->recordException(exceptionTypeName(), currentSymbolLines());
    // The abort that follows is this exception's, already reported.
    CrashSignals::ignoreAbort();
    if (g_previousTerminate)
        g_previousTerminate();
    std::abort();
}

// The file an uncaught exception leaves. The next launch reads what it can of it.
struct Breadcrumb
{
    // Each field is optional, so that one that cannot be read does not cost the others.
    std::optional<QString> ts;
    std::optional<QString> exceptionName;
    std::optional<QJsonArray> frames;

    template <typename Self, typename Visit> static void fields(Self& r, Visit&& visit)
    {
        visit("ts", r.ts);
        visit("exceptionName", r.exceptionName);
        visit("frames", r.frames);
    }
};

// A stack as an event and a hang record carry it: the frames, root first, the
// binaries on them, and whether frames were dropped to fit.
struct Stack
{
    std::optional<QJsonArray> frames;
    std::optional<QJsonObject> binaries;
    std::optional<bool> framesTruncated;

    template <typename Self, typename Visit> static void fields(Self& r, Visit&& visit)
    {
        visit("frames", r.frames);
        visit("binaries", r.binaries);
        visit("framesTruncated", r.framesTruncated);
    }
};

// Turns an empty list or map into an unset field, so that the event carries no empty frames or
// binaries.
template <typename Json> std::optional<Json> unlessEmpty(const Json& json)
{
    return json.isEmpty() ? std::nullopt : std::optional<Json>(json);
}

// A list or map read from a file, when every value in it is text; else an empty one.
template <typename Json> Json textsOnly(const std::optional<Json>& read)
{
    const Json all = read.value_or(Json());
    // One value of another type discards the whole list: ["a", 1] gives an empty one, not ["a"].
    const bool text = std::all_of(all.begin(), all.end(), [](const QJsonValue& v) { return v.isString(); });
    return text ? all : Json();
}

// The properties with the stack's fields.
QJsonObject withStack(QJsonObject props, const Stack& stack)
{
    const QJsonObject fields = JsonFields::toObject(stack);
    // A stack field replaces a property of the same name; the other properties stay.
    for (auto it = fields.begin(); it != fields.end(); ++it)
        props.insert(it.key(), it.value());
    return props;
}

QJsonArray firstFrames(const QJsonArray& frames, qsizetype count)
{
    if (count >= frames.size())
        return frames;
    QJsonArray first;
    for (qsizetype i = 0; i < count; ++i)
        first.append(frames.at(i));
    return first;
}

// The length of each element of the array as its compact JSON writes it, read off
// one writing of the whole array.
QList<qsizetype> elementLengths(const QJsonArray& array)
{
    const QByteArray json = QJsonDocument(array).toJson(QJsonDocument::Compact);
    QList<qsizetype> lengths;
    lengths.reserve(array.size());
    // The scan starts behind the opening bracket and ends before the closing one, so depth 0 means
    // directly inside the array. For ["ab","c"], 10 bytes long, the comma at index 5 gives 5 - 1 =
    // 4 and moves the start to 6; the last element gets 10 - 1 - 6 = 3. The quotes count, the
    // commas do not.
    qsizetype start = 1, depth = 0;
    bool inText = false;
    for (qsizetype i = 1; i + 1 < json.size(); ++i) {
        const char c = json[i];
        if (inText) {
            // Skips the escaped character, so that an escaped quote does not end the text. Commas
            // and brackets inside text are passed over as well.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inText = false;
        } else if (c == '"') {
            inText = true;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            --depth;
        } else if (c == ',' && depth == 0) {
            lengths.append(i - start);
            start = i + 1;
        }
    }
    // No comma follows the last element, so its length is taken up to the closing bracket.
    if (!array.isEmpty())
        lengths.append(json.size() - 1 - start);
    return lengths;
}

} // namespace

// An event's properties but its stack: the app, the failed run, and what the source tells.
struct CrashReporter::Report
{
    QString appVersion;
    QString build;
    QString os;
    std::optional<QString> arch;
    QString source;
    // The time and the exception's name come only from a breadcrumb, the signal only from a signal
    // record, and the seconds only from a hang.
    std::optional<QString> crashedAt;
    std::optional<QString> exceptionName;
    std::optional<qint64> signal;
    std::optional<double> hangSeconds;

    template <typename Self, typename Visit> static void fields(Self& r, Visit&& visit)
    {
        visit("appVersion", r.appVersion);
        visit("build", r.build);
        visit("os", r.os);
        visit("arch", r.arch);
        visit("source", r.source);
        visit("crashedAt", r.crashedAt);
        visit("exceptionName", r.exceptionName);
        visit("signal", r.signal);
        visit("hangSeconds", r.hangSeconds);
    }
};

CrashReporter::CrashReporter(Dependencies deps) : m_deps(std::move(deps))
{
    QDir().mkpath(m_deps.folder);
}

CrashReporter::~CrashReporter()
{
    const CrashReporter* self = this;
    // Clears the pointer only while it still names this reporter; one installed later keeps its
    // place. The exchange writes to its first argument when it fails, hence the local copy.
    g_reporter.compare_exchange_strong(self, nullptr);
}

QString CrashReporter::breadcrumbPath() const
{
    return QDir(m_deps.folder).filePath(breadcrumbFileName);
}

QString CrashReporter::signalRecordPath() const
{
    return QDir(m_deps.folder).filePath(signalRecordFileName);
}

QString CrashReporter::hangRecordPath() const
{
    return QDir(m_deps.folder).filePath(hangRecordFileName);
}

void CrashReporter::install()
{
    // Stored before the handler is set, so that the handler finds a reporter from its first
    // moment.
    g_reporter.store(this);
    g_previousTerminate = std::set_terminate(onTerminate);
    const Metadata run = currentMetadata();
    // The build, OS and architecture are handed over now and stored with the record: by the time
    // it is read, the app or the system may have been updated.
    CrashSignals::install(signalRecordPath(), run.build.toUtf8(), run.os.toUtf8(), run.arch.toUtf8());

    HangWatchdog::Dependencies watch;
    watch.recordPath = hangRecordPath();
    watch.runInfo = JsonFields::toObject(run);
    watch.threshold = m_deps.hangThreshold;
    // The callback uses this reporter and the one below a bare pointer to the sampler, so both
    // must outlive the watchdog that calls them.
    watch.onHangEnded = [this, run](HangWatchdog::Millis length, const QJsonObject& stack) {
        reportHang(run, length, stack);
    };
    m_sampler = std::make_unique<StackSampler>();
    watch.sample = [sampler = m_sampler.get()] { return stackProperties(sampler->sample(sampleWait)); };
    m_watchdog = std::make_unique<HangWatchdog>(std::move(watch));
    m_watchdog->start();
}

CrashReporter::Metadata CrashReporter::currentMetadata() const
{
    return {orUnknown(m_deps.build), currentOs(), QSysInfo::currentCpuArchitecture()};
}

QJsonObject CrashReporter::breadcrumb(const QString& exceptionName, const QStringList& symbolLines)
{
    QJsonArray frames;
    // Lines past frameLimit are dropped, and each kept line and the exception's name are cut to
    // their own limits, which bounds the size of the file.
    for (const QString& line : symbolLines.mid(0, frameLimit))
        frames.append(TelemetryText::cut(line, frameTextLimit));
    return JsonFields::toObject(Breadcrumb{TelemetryText::timestamp(QDateTime::currentDateTimeUtc()),
                                           TelemetryText::cut(exceptionName, exceptionNameLimit), frames});
}

void CrashReporter::recordException(const QString& exceptionName, const QStringList& symbolLines) const
{
    AtomicFile::write(breadcrumbPath(),
                      QJsonDocument(breadcrumb(exceptionName, symbolLines)).toJson(QJsonDocument::Compact));
}

void CrashReporter::reportPendingCrash()
{
    reportBreadcrumb();
    reportSignalRecord();
    reportHangRecord();
}

void CrashReporter::reportBreadcrumb()
{
    // Taken, and so removed, even without a recorder to log to: an old crash does not wait for a
    // later launch.
    const std::optional<QByteArray> bytes = takeFile(breadcrumbPath());
    if (!bytes || !m_deps.analytics)
        return;
    // Parsing runs on the recorder's thread. The bytes and the app context are copied in, and the
    // functions called there are static, so the step does not depend on this reporter still
    // existing. A breadcrumb holds no build or OS, so the event names those of the run that
    // reports it.
    m_deps.analytics->logWhenMade(
        QStringLiteral("crash"),
        [bytes = *bytes,
         report = appContext(std::nullopt, QStringLiteral("nsexception"))]() mutable -> std::optional<QJsonObject> {
            // Content that is not a JSON object records no event; an object with unreadable fields
            // still records one, without them.
            const QJsonDocument doc = QJsonDocument::fromJson(bytes);
            if (!doc.isObject())
                return std::nullopt;
            Breadcrumb crumb;
            JsonFields::readInto(crumb, doc.object()); // what cannot be read is left out
            report.crashedAt = crumb.ts;
            report.exceptionName = crumb.exceptionName;
            return cappedProperties(JsonFields::toObject(report), textsOnly(crumb.frames), {});
        });
}

void CrashReporter::reportSignalRecord()
{
    const QString path = signalRecordPath();
    const auto record = CrashSignals::read(path);
    // Every run leaves it empty, ready for a crash: only something else is told.
    if (const qint64 size = QFileInfo(path).size(); !record && size > 0)
        qCWarning(lcAnalytics) << path << "holds no complete crash record (" << size << "bytes); it is removed";
    // Removed whether or not it could be read, so that a record is reported once and a damaged one
    // is not met again at the next launch.
    AtomicFile::remove(path);
    if (!record)
        return;
    using CrashSignals::fieldText;
    const Metadata run{fieldText(record->build, sizeof record->build), fieldText(record->os, sizeof record->os),
                       fieldText(record->arch, sizeof record->arch)};
    // The crashed run's own build and OS replace those of the running app, which may be a newer
    // build.
    Report report = appContext(run, QStringLiteral("metrickit"));
    report.signal = record->signal;
    // Unlike the other two records, this one is flattened right here and not on the recorder's
    // thread.
    flattenCallStackTree(QStringLiteral("crash"), JsonFields::toObject(report),
                         CrashSignals::callStackTree(record->stack));
}

void CrashReporter::reportHangRecord()
{
    const std::optional<QByteArray> bytes = takeFile(hangRecordPath());
    if (!bytes || !m_deps.analytics)
        return;
    m_deps.analytics->logWhenMade(
        QStringLiteral("hang"),
        [bytes = *bytes, own = appContext(std::nullopt, QStringLiteral("metrickit"))]() -> std::optional<QJsonObject> {
            const auto hang = HangWatchdog::parseRecord(bytes);
            if (!hang)
                return std::nullopt;
            const QJsonObject& info = hang->second;
            Metadata run;
            JsonFields::readInto(run, info); // a field that cannot be read stays empty
            return hangProperties(withMetadata(own, run), hang->first, info);
        });
}

// Reports a hang that ended while the app was still running, with the metadata taken at install();
// reportHangRecord() handles one left in a file.
void CrashReporter::reportHang(const Metadata& run, std::chrono::milliseconds length, const QJsonObject& stack) const
{
    if (m_deps.analytics)
        m_deps.analytics->log(QStringLiteral("hang"),
                              hangProperties(appContext(run, QStringLiteral("metrickit")), length, stack));
}

QJsonObject CrashReporter::hangProperties(Report report, std::chrono::milliseconds length, const QJsonObject& stack)
{
    // Rounded to a tenth of a second: 2340 ms becomes 23.4, then 23, then 2.3.
    report.hangSeconds = std::round(double(length.count()) / 100.0) / 10.0;
    // A damaged record still reports its hang, without what it cannot read.
    Stack taken;
    JsonFields::readInto(taken, stack);
    return cappedProperties(JsonFields::toObject(report), textsOnly(taken.frames), textsOnly(taken.binaries));
}

// Reads a file and removes it. None when it cannot be opened, in which case it stays, or when it
// is larger than crashFileLimit, in which case it is removed all the same. An empty file gives
// empty bytes, not none.
std::optional<QByteArray> CrashReporter::takeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<QByteArray> bytes;
    if (file.size() <= crashFileLimit)
        bytes = file.read(crashFileLimit + 1);
    else
        qCWarning(lcAnalytics) << path << "is larger than any report this app leaves (" << file.size()
                               << "bytes); it is removed unread";
    file.close();
    AtomicFile::remove(path); // before a look at the content: damage is not reported again
    return bytes;
}

QJsonObject CrashReporter::stackProperties(const std::vector<std::uintptr_t>& addresses)
{
    // Sampled addresses go through the same tree as a signal's stack, so that the frames of hangs
    // and crashes are written in one form.
    const CallPath path = followCallStackTree(
        CrashSignals::callStackTree(CrashSignals::describe(addresses.data(), int(addresses.size()))));
    return JsonFields::toObject(Stack{unlessEmpty(path.frames), unlessEmpty(path.binaries), std::nullopt});
}

CrashReporter::Report CrashReporter::appContext(const std::optional<Metadata>& metadata, const QString& source) const
{
    // Starts from the running app, so that a field missing from the metadata still has a value.
    Report report;
    report.appVersion = orUnknown(m_deps.appVersion);
    report.build = orUnknown(m_deps.build);
    report.os = currentOs();
    report.source = source;
    return metadata ? withMetadata(std::move(report), *metadata) : report;
}

CrashReporter::Report CrashReporter::withMetadata(Report report, const Metadata& metadata)
{
    if (!metadata.build.isEmpty())
        report.build = metadata.build;
    if (!metadata.os.isEmpty())
        report.os = metadata.os;
    // Taken even when empty, unlike the build and the OS, which keep the report's value then.
    report.arch = metadata.arch;
    return report;
}

void CrashReporter::flattenCallStackTree(const QString& event, QJsonObject props, const QByteArray& treeJson) const
{
    const CallPath path = followCallStackTree(treeJson);
    sendCapped(event, props, path.frames, path.binaries);
}

// Follows a single path down the tree, from the root frames to a leaf or until frameLimit frames
// are taken, and collects the binary ids met on the way. A tree that cannot be read has no stacks
// and gives an empty path.
CrashReporter::CallPath CrashReporter::followCallStackTree(const QByteArray& treeJson)
{
    QJsonArray frames;
    QJsonObject binaries;
    CrashSignals::CallStackTree tree;
    JsonFields::readInto(tree, QJsonDocument::fromJson(treeJson).object());
    if (tree.callStacks.isEmpty())
        return {};
    // Falls back to the first stack when none is marked as the attributed thread. This pointer and
    // the ones below point into the tree, which must not change while they are in use.
    const CrashSignals::TreeStack* chosen = &tree.callStacks.first();
    for (const CrashSignals::TreeStack& stack : std::as_const(tree.callStacks)) {
        if (stack.threadAttributed == true) {
            chosen = &stack;
            break;
        }
    }
    const QList<CrashSignals::TreeFrame>* level = &chosen->callStackRootFrames;
    while (frames.size() < frameLimit && !level->isEmpty()) {
        const CrashSignals::TreeFrame* frame = &level->first();
        // Takes the frame with the most samples; a missing count is 0 and a tie keeps the earlier
        // frame, so counts of 3, 7 and 7 choose the second.
        for (const CrashSignals::TreeFrame& candidate : *level) {
            if (candidate.sampleCount.value_or(0) > frame->sampleCount.value_or(0))
                frame = &candidate;
        }
        const QString name = frame->binaryName.value_or(QStringLiteral("?"));
        // An offset of 4660 in "app" is written "app+0x1234". A missing name becomes "?" and a
        // missing offset 0.
        frames.append(QStringLiteral("%1+0x%2").arg(name).arg(frame->offsetIntoBinaryTextSegment.value_or(0), 0, 16));
        if (frame->binaryUUID && !binaries.contains(name))
            binaries.insert(name, *frame->binaryUUID);
        level = &frame->subFrames;
    }
    return {frames, binaries};
}

qsizetype CrashReporter::payloadSize(const QJsonObject& props, const QJsonArray& frames, const QJsonObject& binaries)
{
    // Relies on unset fields not being written: a null flag here would replace the one measure()
    // has put into the properties. The size is in bytes of compact JSON, the form in which the
    // recorder stores properties.
    const QJsonObject all = withStack(props, {unlessEmpty(frames), unlessEmpty(binaries), std::nullopt});
    return QJsonDocument(all).toJson(QJsonDocument::Compact).size();
}

// Gives up parts of the stack in a fixed order until the payload fits: frames from the end, down
// to three, then the binaries, then the remaining frames. The other properties are never cut, so
// if they alone exceed payloadLimit the result does too.
QJsonObject CrashReporter::cappedProperties(QJsonObject props, QJsonArray frames, QJsonObject binaries)
{
    const qsizetype given = frames.size();
    // Each frame costs at least its quotes and a comma: no more than this many can fit.
    if (frames.size() > payloadLimit / 3)
        frames = firstFrames(frames, payloadLimit / 3);
    // Once a frame is gone the payload says so, and that flag must fit as well.
    const auto truncated = [&](qsizetype kept) { return kept < given ? std::optional(true) : std::nullopt; };
    const auto measure = [&](qsizetype kept) {
        return payloadSize(withStack(props, {std::nullopt, std::nullopt, truncated(kept)}), firstFrames(frames, kept),
                           binaries);
    };
    qsizetype kept = frames.size();
    qsizetype size = measure(kept);
    // The first drop is measured afresh because it also adds the flag; subtracting the frame's
    // length alone would give too small a size. If the cut above already dropped frames, the flag
    // is counted and this step is skipped.
    if (size > payloadLimit && kept >= 4 && !truncated(kept)) // the flag comes with the first frame dropped
        size = measure(--kept);
    if (size > payloadLimit && kept >= 4) {
        // Each further frame dropped from the end takes its length and its comma off.
        const QList<qsizetype> lengths = elementLengths(firstFrames(frames, kept));
        // Subtracting saves writing the whole JSON again for each frame. With a size of 1010, a
        // limit of 1000 and a last frame of 12 bytes, one drop takes off 13 and ends the loop at
        // 997. At least three frames remain, so each dropped one does have a comma before it.
        while (size > payloadLimit && kept >= 4)
            size -= lengths[--kept] + 1;
    }
    if (size > payloadLimit && !binaries.isEmpty()) {
        binaries = {};
        // Measured anew, since the binaries' share of the size was not kept apart. Frames dropped
        // before are not brought back, even if there is room now.
        size = measure(kept);
    }
    if (size > payloadLimit)
        kept = 0;
    // With no frame kept the frames field is left unset, while the flag still tells that there
    // were some. A stack that was empty from the start gets no flag.
    return withStack(std::move(props),
                     {unlessEmpty(firstFrames(frames, kept)), unlessEmpty(binaries), truncated(kept)});
}

void CrashReporter::sendCapped(const QString& event, const QJsonObject& props, const QJsonArray& frames,
                               const QJsonObject& binaries) const
{
    if (m_deps.analytics)
        m_deps.analytics->log(event, cappedProperties(props, frames, binaries));
}
