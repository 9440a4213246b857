#pragma once
// The process's resident memory, and handing freed heap pages back to the system.
#include <chrono>
#include <cstddef>

namespace platform::memory {

// Resident memory of the process in bytes; 0 when the system does not say.
std::size_t resident_bytes();

// Called after every command with the time it took: when resident memory grew by more than 4 MB
// over its lowest point since the last hand-back, the allocator returns its free pages a second
// after the last such command (its answer sent and dropped by then), so large commands do not
// leave the process large. Otherwise it costs one read of the process's memory figures, and
// nothing after a command under a millisecond.
void return_freed_after_growth(std::chrono::nanoseconds took);

}  // namespace platform::memory
