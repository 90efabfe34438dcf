#pragma once

#include "platform/JsonFields.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// The part of crash reporting that runs inside a fatal-signal handler: no
// allocation, no locks, no Qt. Everything it needs (the open file, the table of
// loaded binaries, the alternate stack) is prepared at install; the handler only
// fills one fixed-size record and writes it. The next launch turns the record
// into a report. A stack taken elsewhere (a hung thread's) is named the same way.
namespace CrashSignals {

inline constexpr int maxFrames = 64;
inline constexpr int maxModules = 24;
inline constexpr std::uint32_t unknownModule = 0xFFFFFFFF;

struct Frame
{
    std::uint32_t module; // index into Record::modules, or unknownModule
    std::uint64_t offset; // from the binary's load address; the address itself when unknown
};

struct Module
{
    char name[64];    // file name, no folder
    char buildId[41]; // lower-case hex, empty when the binary has none
};

// A call stack with its binaries named.
struct Stack
{
    std::uint32_t frameCount;
    std::uint32_t moduleCount;
    Frame frames[maxFrames]; // the innermost (the failing instruction) first
    Module modules[maxModules];
};

struct Record
{
    char magic[8];
    std::int32_t signal;
    std::int32_t code;
    std::int64_t unixSeconds;
    Stack stack;
    char build[32]; // the run's build, system and architecture
    char os[48];
    char arch[16];
};

// Empties (or creates) the record file at `path`, keeps it open and installs the
// handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT. Binaries loaded later
// are named "?" in a record. False when the file cannot be opened.
bool install(const QString& path, const QByteArray& build, const QByteArray& os, const QByteArray& arch);

// From now on an abort is not reported here: the uncaught-exception breadcrumb
// covers it.
void ignoreAbort();

// The record left at `path` by a fatal signal, if there is a complete one.
std::optional<Record> read(const QString& path);

// Inside a signal handler, async-signal-safe: the return addresses of the
// interrupted code (whose context the handler was given), the interrupted
// instruction first, without the handler's own frames. Returns how many were
// written to `out`.
int captureStack(void* context, std::uintptr_t* out, int capacity);

// Outside any handler: `addresses` (innermost first) with the binaries they lie
// in, as loaded now.
Stack describe(const std::uintptr_t* addresses, int count);

// A call-stack tree, in the form the system's crash reports give: stacks of
// frames, each frame holding the frames below it. What a frame does not give
// reads as none.
struct TreeFrame
{
    std::optional<qint64> sampleCount;
    std::optional<qint64> offsetIntoBinaryTextSegment;
    std::optional<QString> binaryName;
    std::optional<QString> binaryUUID;
    QList<TreeFrame> subFrames;

    template <typename Self, typename Visit> static void fields(Self& r, Visit&& visit)
    {
        visit("sampleCount", r.sampleCount);
        visit("offsetIntoBinaryTextSegment", r.offsetIntoBinaryTextSegment);
        visit("binaryName", r.binaryName);
        visit("binaryUUID", r.binaryUUID);
        visit("subFrames", JsonFields::defaulted(r.subFrames));
    }
};
struct TreeStack
{
    std::optional<bool> threadAttributed;
    QList<TreeFrame> callStackRootFrames;

    template <typename Self, typename Visit> static void fields(Self& r, Visit&& visit)
    {
        visit("threadAttributed", r.threadAttributed);
        visit("callStackRootFrames", JsonFields::defaulted(r.callStackRootFrames));
    }
};
struct CallStackTree
{
    QList<TreeStack> callStacks;

    template <typename Self, typename Visit> static void fields(Self& r, Visit&& visit)
    {
        visit("callStacks", JsonFields::defaulted(r.callStacks));
    }
};

// A stack as a call-stack tree: one thread-attributed stack whose root frame is
// the innermost, each frame holding its callers down to the oldest.
QByteArray callStackTree(const Stack& stack);

// Text of a fixed-size field, up to its first zero.
QString fieldText(const char* field, std::size_t size);

} // namespace CrashSignals
