#pragma once
// The process's resident memory, and handing freed heap pages back to the system.
#include <cstddef>

namespace platform::memory {

// Resident memory of the process in bytes; 0 when the system does not say.
std::size_t resident_bytes();

// Called after every command: when resident memory grew by more than 16 MB since the last
// hand-back, the allocator returns its free pages a second after the last such command (its
// answer sent and dropped by then), so large commands do not leave the process large.
// Otherwise it costs one read of the process's memory figures.
void return_freed_after_growth();

}  // namespace platform::memory
