#pragma once
// Process control: where this program's executable lives, and restarting it in place.
#include <filesystem>
#include <string>
#include <vector>

namespace shell::process {

// Records the executable's path and the arguments, once at start, before an update can replace
// the file that /proc/self/exe points at.
void remember_invocation(int argc, char** argv);

// The executable's path as recorded at start (resolved /proc/self/exe).
const std::filesystem::path& executable_path();

// Asks for a restart; the front door that answered the call performs it after the answer has
// gone out (take_restart_request() then restart_now()).
void request_restart();
bool take_restart_request();

// Replaces this process with a fresh start of the executable with the same arguments. Open file
// descriptors other than 0-2 are closed and the signal mask is cleared first. Returns only when
// exec fails, with the reason.
std::string restart_now();

}  // namespace shell::process
