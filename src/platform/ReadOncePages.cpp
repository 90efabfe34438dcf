/*
 * Drops the pages of a fixed list of sections from the running executable's memory. release()
 * takes link-time addresses from the section headers on disk, adds the load bias that the dynamic
 * loader reports, joins neighbouring ranges and has the kernel drop the whole pages inside them.
 * It does nothing if the headers cannot be read or the dynamic section announces text relocations.
 */
#include "ReadOncePages.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace ReadOncePages {

namespace {

constexpr std::string_view readOnce[] = {".rela.dyn",         ".rela.plt",     ".relr.dyn",
                                         ".gcc_except_table", ".eh_frame_hdr", ".eh_frame"};

struct Range
{
    ElfW(Addr) begin;
    ElfW(Addr) end;
};

// A short read counts as a failure, so no half-filled header is used.
bool readAt(int fd, void* into, std::size_t size, off_t offset)
{
    return pread(fd, into, size, offset) == static_cast<ssize_t>(size);
}

// The sections' link-time addresses, read from the executable's own section headers.
std::vector<Range> readOnceSections()
{
    std::vector<Range> ranges;
    const int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return ranges;
    ElfW(Ehdr) header{};
    std::vector<ElfW(Shdr)> sections;
    std::vector<char> names;
    // The entry size must match this build's struct, and the name table's index must lie within
    // the table, since it picks an element of sections below.
    if (readAt(fd, &header, sizeof header, 0) && std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0
        && header.e_shentsize == sizeof(ElfW(Shdr)) && header.e_shstrndx < header.e_shnum) {
        sections.resize(header.e_shnum);
        if (!readAt(fd, sections.data(), sections.size() * sizeof(ElfW(Shdr)), header.e_shoff))
            sections.clear();
    }
    if (!sections.empty()) {
        const ElfW(Shdr)& nameTable = sections[header.e_shstrndx];
        // The extra zero byte ends the last name even if the table does not, and the size test in
        // the loop below keeps each name's start inside the bytes read.
        names.resize(nameTable.sh_size + 1, '\0');
        if (!readAt(fd, names.data(), nameTable.sh_size, nameTable.sh_offset))
            sections.clear();
    }
    close(fd);
    for (const ElfW(Shdr) & s : sections) {
        // Only what the loader maps and never writes.
        if (!(s.sh_flags & SHF_ALLOC) || (s.sh_flags & SHF_WRITE) || s.sh_name >= names.size() - 1)
            continue;
        if (std::find(std::begin(readOnce), std::end(readOnce), std::string_view(names.data() + s.sh_name))
            != std::end(readOnce))
            ranges.push_back({s.sh_addr, s.sh_addr + s.sh_size});
    }
    return ranges;
}

// Text relocations would have written into read-only pages: those must stay.
bool loaderWroteReadOnlyPages(const ElfW(Dyn) * dynamic)
{
    // Text relocations show as a DT_TEXTREL entry or as a bit in DT_FLAGS, so both are checked. A
    // null pointer counts as none.
    for (const ElfW(Dyn)* d = dynamic; d && d->d_tag != DT_NULL; ++d) {
        if (d->d_tag == DT_TEXTREL || (d->d_tag == DT_FLAGS && (d->d_un.d_val & DF_TEXTREL)))
            return true;
    }
    return false;
}

struct Executable
{
    // What to add to a link-time address to get the address in memory.
    ElfW(Addr) bias = 0;
    const ElfW(Dyn) * dynamic = nullptr;
};

Executable executable()
{
    Executable found;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* e = static_cast<Executable*>(data);
            e->bias = info->dlpi_addr;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                if (info->dlpi_phdr[i].p_type == PT_DYNAMIC)
                    e->dynamic = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
            }
            return 1; // the first object is the executable
        },
        &found);
    return found;
}

} // namespace

std::size_t release()
{
    std::vector<Range> ranges = readOnceSections();
    const Executable self = executable();
    if (ranges.empty() || loaderWroteReadOnlyPages(self.dynamic))
        return 0;

    // Neighbouring sections join (across their alignment's padding), so the pages
    // where one ends and the next begins go too.
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.begin < b.begin; });
    // A section that begins up to 64 bytes after the previous end joins it; a gap of 65 starts a
    // new range.
    constexpr ElfW(Addr) alignmentPadding = 64;
    std::vector<Range> joined;
    for (const Range& r : ranges) {
        if (!joined.empty() && r.begin <= joined.back().end + alignmentPadding)
            joined.back().end = std::max(joined.back().end, r.end);
        else
            joined.push_back(r);
    }
    const auto page = static_cast<ElfW(Addr)>(sysconf(_SC_PAGESIZE));
    std::size_t released = 0;
    for (const Range& r : joined) {
        // Whole pages only: a page that other data shares stays.
        const ElfW(Addr) begin = (self.bias + r.begin + page - 1) / page * page;
        // The start rounds up and the end down: with 4096-byte pages, 0x1234 to 0x4567 becomes
        // 0x2000 to 0x4000, two pages. A range inside one page ends up with end <= begin and is
        // skipped.
        const ElfW(Addr) end = (self.bias + r.end) / page * page;
        if (end > begin && madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED) == 0)
            released += end - begin;
    }
    return released;
}

} // namespace ReadOncePages
