/*
 * Writes a fixed-size record when a fatal signal arrives and turns such a record, or a stack
 * sampled elsewhere, into a call-stack tree. install fills the globals before it registers the
 * handler: the open descriptor, the table of loaded binaries, the run's fields and the alternate
 * stack. onFatalSignal then works on those globals alone, naming each captured address through
 * addFrame. A later run gets the record back from read, and callStackTree gives its stack as JSON.
 * describe fills a table of its own with the same collectLoaded and addFrame, so both routes name
 * frames alike.
 */
#include "telemetry/CrashSignals.h"

#include <QFile>

#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <ucontext.h>
#include <unistd.h>
#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>

#include <vector>

namespace CrashSignals {

namespace {

// Eight characters with no terminating zero, so it is copied and compared by size, not as a
// string.
constexpr char recordMagic[8] = {'P', 'D', 'S', 'I', 'G', 'R', 'E', '1'};
constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int maxLoaded = 512;

struct Loaded
{
    std::uintptr_t start; // the executable segments' span
    std::uintptr_t end;
    std::uintptr_t bias; // load address
    Module module;
};

// A view over storage owned elsewhere: collectLoaded fills the static array for the handler and a
// heap vector for describe.
struct LoadedTable
{
    Loaded* entries;
    int capacity;
    int count;
};

// Everything the handler touches, prepared before any signal can come.
int g_fd = -1;
Loaded g_loaded[maxLoaded];
LoadedTable g_table{g_loaded, maxLoaded, 0};
// build, os and arch are set once at install; the handler fills the rest.
Record g_record;
std::uintptr_t g_addresses[maxFrames];
// Whoever first exchanges this to true writes the record. A second signal, or another thread
// failing at the same time, goes straight to the default action.
std::atomic<bool> g_fired{false};
std::atomic<bool> g_ignoreAbort{false};
alignas(16) char g_altStack[64 * 1024];

// Null text gives an empty field, and longer text is cut so the zero fits: a 64-byte field keeps
// at most 63 characters.
void copyField(char* out, std::size_t size, const char* text)
{
    std::size_t i = 0;
    for (; text && text[i] && i + 1 < size; ++i)
        out[i] = text[i];
    out[i] = 0;
}

// Walks the binary's note segments for the GNU build ID and writes it as hex; out stays empty when
// there is none.
void readBuildId(const dl_phdr_info* info, char* out)
{
    out[0] = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_NOTE)
            continue;
        auto* p = reinterpret_cast<const char*>(info->dlpi_addr + ph.p_vaddr);
        const char* end = p + ph.p_memsz;
        while (p + sizeof(ElfW(Nhdr)) <= end) {
            const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(p);
            const char* name = p + sizeof(ElfW(Nhdr));
            // Name and descriptor are each padded to a multiple of 4 bytes: a name size of 4 stays
            // 4, one of 5 takes 8.
            const char* desc = name + ((note->n_namesz + 3) & ~3u);
            if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
                static const char hex[] = "0123456789abcdef";
                const auto* bytes = reinterpret_cast<const unsigned char*>(desc);
                // At most 20 bytes are used: 40 digits and the zero fill the 41 characters of
                // buildId exactly.
                const unsigned n = note->n_descsz < 20 ? note->n_descsz : 20;
                for (unsigned b = 0; b < n; ++b) {
                    out[2 * b] = hex[bytes[b] >> 4];
                    out[2 * b + 1] = hex[bytes[b] & 15];
                }
                out[2 * n] = 0;
                return;
            }
            p = desc + ((note->n_descsz + 3) & ~3u);
        }
    }
}

// Called by dl_iterate_phdr once per loaded binary; a non-zero return ends the walk, so binaries
// beyond the table's capacity are left out.
int collectLoaded(dl_phdr_info* info, size_t, void* data)
{
    auto& table = *static_cast<LoadedTable*>(data);
    if (table.count == table.capacity)
        return 1;
    Loaded& l = table.entries[table.count];
    // An inverted span to start from: a binary without executable segments keeps start above end
    // and is skipped below, and its slot is reused because count has not moved.
    l.start = UINTPTR_MAX;
    l.end = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type == PT_LOAD && (ph.p_flags & PF_X)) {
            l.start = std::min<std::uintptr_t>(l.start, info->dlpi_addr + ph.p_vaddr);
            l.end = std::max<std::uintptr_t>(l.end, info->dlpi_addr + ph.p_vaddr + ph.p_memsz);
        }
    }
    if (l.start >= l.end)
        return 0;
    l.bias = info->dlpi_addr;
    // The main program is listed with an empty name, so the name it was started by stands in.
    const char* path = info->dlpi_name && info->dlpi_name[0] ? info->dlpi_name : program_invocation_name;
    const char* slash = std::strrchr(path, '/');
    copyField(l.module.name, sizeof l.module.name, slash ? slash + 1 : path);
    readBuildId(info, l.module.buildId);
    ++table.count;
    return 0;
}

std::uintptr_t interruptedAddress(void* context)
{
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return uc ? std::uintptr_t(uc->uc_mcontext.gregs[REG_RIP]) : 0;
#elif defined(__aarch64__)
    return uc ? std::uintptr_t(uc->uc_mcontext.pc) : 0;
#else
    (void)uc;
    return 0;
#endif
}

// The caller must make sure a frame slot is free. With a bias of 0x7f0000000000, address
// 0x7f0000001234 gets offset 0x1234, which holds across runs whatever the load address.
void addFrame(Stack& r, const LoadedTable& table, std::uintptr_t address)
{
    Frame& f = r.frames[r.frameCount++];
    f.module = unknownModule;
    f.offset = address;
    for (int i = 0; i < table.count; ++i) {
        const Loaded& l = table.entries[i];
        if (address < l.start || address >= l.end)
            continue;
        std::uint32_t m = 0;
        while (m < r.moduleCount && std::strcmp(r.modules[m].name, l.module.name) != 0)
            ++m;
        if (m == r.moduleCount) {
            // With the module list full, the frame keeps unknownModule and its absolute address,
            // as set above.
            if (r.moduleCount == maxModules)
                return;
            r.modules[r.moduleCount++] = l.module;
        }
        f.module = m;
        f.offset = address - l.bias;
        return;
    }
}

void onFatalSignal(int signal, siginfo_t* info, void* context)
{
    const bool report = !(signal == SIGABRT && g_ignoreAbort.load());
    if (report && g_fd >= 0 && !g_fired.exchange(true)) {
        Record& r = g_record;
        r.signal = signal;
        r.code = info ? info->si_code : 0;
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        r.unixSeconds = now.tv_sec;
        r.stack.frameCount = 0;
        r.stack.moduleCount = 0;
        const int count = captureStack(context, g_addresses, maxFrames);
        for (int i = 0; i < count; ++i)
            addFrame(r.stack, g_table, g_addresses[i]);
        std::memcpy(r.magic, recordMagic, sizeof recordMagic);
        // A short write leaves a file of the wrong size, which read turns down.
        [[maybe_unused]] const auto written = pwrite(g_fd, &r, sizeof r, 0);
        fsync(g_fd);
    }
    // The signal's default action, as if nobody had been here: it comes again
    // as soon as this handler returns.
    struct sigaction dfl
    {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(signal, &dfl, nullptr);
    // The signal is blocked while its own handler runs, so this one stays pending until the return
    // and then meets the default action.
    raise(signal);
}

} // namespace

int captureStack(void* context, std::uintptr_t* out, int capacity)
{
    // The 8 spare entries make up for the handler's own frames, which are dropped below.
    void* stack[maxFrames + 8];
    const int depth = backtrace(stack, maxFrames + 8);
    const std::uintptr_t pc = interruptedAddress(context);
    // The first entries are the handler and the signal trampoline.
    int first = 0;
    // Everything before the interrupted instruction belongs to the signal handling, so the copy
    // starts where the unwinder reports that address.
    while (first < depth && std::uintptr_t(stack[first]) != pc)
        ++first;
    int count = 0;
    if (first == depth) {
        if (pc && count < capacity)
            out[count++] = pc;
        // The unwinder did not list the instruction, so it goes in by hand and the first two
        // entries are dropped. With a depth of 10, the result is the instruction and entries 2 to
        // 9, nine addresses if capacity allows.
        first = depth > 2 ? 2 : depth;
    }
    for (int i = first; i < depth && count < capacity; ++i)
        out[count++] = std::uintptr_t(stack[i]);
    return count;
}

// Allocates its table and walks the loader's list, so it must not be called from a signal handler.
// Addresses beyond maxFrames are ignored.
Stack describe(const std::uintptr_t* addresses, int count)
{
    std::vector<Loaded> loaded(maxLoaded);
    LoadedTable table{loaded.data(), maxLoaded, 0};
    dl_iterate_phdr(collectLoaded, &table);
    Stack stack{};
    for (int i = 0; i < count && stack.frameCount < std::uint32_t(maxFrames); ++i)
        addFrame(stack, table, addresses[i]);
    return stack;
}

bool install(const QString& path, const QByteArray& build, const QByteArray& os, const QByteArray& arch)
{
    // The descriptor stays open for the rest of the run, so the handler has no file to open.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    g_fd = fd;
    std::memset(&g_record, 0, sizeof g_record);
    copyField(g_record.build, sizeof g_record.build, build.constData());
    copyField(g_record.os, sizeof g_record.os, os.constData());
    copyField(g_record.arch, sizeof g_record.arch, arch.constData());
    g_table.count = 0;
    dl_iterate_phdr(collectLoaded, &g_table);
    // The unwinder loads itself on first use, which must not happen in the handler.
    void* warm[4];
    backtrace(warm, 4);

    // sigaltstack applies to the calling thread only.
    stack_t alt{};
    alt.ss_sp = g_altStack;
    alt.ss_size = sizeof g_altStack;
    sigaltstack(&alt, nullptr); // a stack overflow still gets its record
    struct sigaction action
    {};
    action.sa_sigaction = onFatalSignal;
    // SA_SIGINFO passes the handler the context that captureStack needs; SA_ONSTACK moves it to
    // the alternate stack.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : fatalSignals)
        sigaction(signal, &action, nullptr);
    return true;
}

// Only the record is skipped: the handler still restores the default action, so the abort ends the
// process.
void ignoreAbort()
{
    g_ignoreAbort.store(true);
}

std::optional<Record> read(const QString& path)
{
    QFile file(path);
    // A file of any other size is no record of ours: it is never read whole.
    if (!file.open(QIODevice::ReadOnly) || file.size() != qint64(sizeof(Record)))
        return std::nullopt;
    const QByteArray bytes = file.read(qint64(sizeof(Record)));
    if (bytes.size() != qsizetype(sizeof(Record)))
        return std::nullopt;
    Record r;
    std::memcpy(&r, bytes.constData(), sizeof r);
    // Both counts are later used as loop and index limits over fixed arrays, so a frameCount of 64
    // passes and 65 is refused.
    if (std::memcmp(r.magic, recordMagic, sizeof recordMagic) != 0 || r.stack.frameCount > std::uint32_t(maxFrames)
        || r.stack.moduleCount > std::uint32_t(maxModules))
        return std::nullopt;
    return r;
}

// A field filled to its last byte has no zero; strnlen then stops at size.
QString fieldText(const char* field, std::size_t size)
{
    return QString::fromUtf8(field, qsizetype(strnlen(field, size)));
}

QByteArray callStackTree(const Stack& r)
{
    // Built from the oldest frame up, so each frame holds its caller chain below it.
    QList<TreeFrame> level;
    // For frames A, B, C with A innermost, C is built first, then B around C, then A around B,
    // which leaves A as the root.
    for (int i = int(r.frameCount) - 1; i >= 0; --i) {
        const Frame& f = r.frames[i];
        TreeFrame frame;
        frame.sampleCount = 1;
        frame.offsetIntoBinaryTextSegment = qint64(f.offset);
        // unknownModule fails this test, so such a frame carries no binary name and its offset is
        // the plain address.
        if (f.module < r.moduleCount) {
            const Module& m = r.modules[f.module];
            frame.binaryName = fieldText(m.name, sizeof m.name);
            if (m.buildId[0])
                frame.binaryUUID = fieldText(m.buildId, sizeof m.buildId);
        }
        frame.subFrames = std::move(level);
        level = {std::move(frame)};
    }
    return JsonFields::toJson(CallStackTree{{TreeStack{true, std::move(level)}}});
}

} // namespace CrashSignals
