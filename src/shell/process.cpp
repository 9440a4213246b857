#include "shell/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace shell::process {

namespace {

std::filesystem::path& exe() {
  static std::filesystem::path p;
  return p;
}

std::vector<std::string>& args() {
  static std::vector<std::string> a;
  return a;
}

std::atomic<bool> restart_requested{false};

std::filesystem::path read_self() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  // After the file was replaced the link reads "path (deleted)".
  std::string s = p.string();
  constexpr std::string_view deleted = " (deleted)";
  if (s.ends_with(deleted)) s.resize(s.size() - deleted.size());
  return s;
}

}  // namespace

void remember_invocation(int argc, char** argv) {
  exe() = read_self();
  args().assign(argv, argv + argc);
}

const std::filesystem::path& executable_path() {
  if (exe().empty()) exe() = read_self();
  return exe();
}

void request_restart() {
  restart_requested = true;
}

bool take_restart_request() {
  return restart_requested.exchange(false);
}

std::string restart_now() {
  const auto& path = executable_path();
  std::vector<std::string> a = args();
  if (a.empty()) a.push_back(path.string());
  std::vector<char*> argv;
  for (auto& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);

  std::fflush(nullptr);
  // Sockets and files of this run must not leak into the next one (a serve-mode port would stay
  // taken).
  if (DIR* d = ::opendir("/proc/self/fd")) {
    int self = ::dirfd(d);
    while (dirent* e = ::readdir(d)) {
      int fd = std::atoi(e->d_name);
      if (fd > 2 && fd != self) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    ::closedir(d);
  }
  // Serve mode blocks SIGINT and SIGTERM for its signal thread; the mask survives exec.
  sigset_t none;
  sigemptyset(&none);
  pthread_sigmask(SIG_SETMASK, &none, nullptr);
  ::execv(path.c_str(), argv.data());
  return std::string("Could not restart: ") + std::strerror(errno);
}

}  // namespace shell::process
