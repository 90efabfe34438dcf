#pragma once

#include <cstddef>

// The pages of the running executable that only its start reads: the relocation
// tables the loader applies once, and the unwinder's tables that the crash and hang
// handlers' warm-up walks. Giving them back unmaps them from this process alone; the
// file is unchanged, so a later read (an exception, a crash report) maps them again.
namespace ReadOncePages {

// Unmaps them; the bytes given back (0 where the executable cannot be read or its
// loader wrote into read-only pages).
std::size_t release();

} // namespace ReadOncePages
