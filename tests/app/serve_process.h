#pragma once
// The real program in serve mode, started by a test as a user would start it.
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

#include "support/build_paths.h"
#include "support/child_env.h"
#include "support/stub_server.h"

namespace {

// A client of a server on this machine that waits for an answer as long as a busy machine
// needs (the library's own limits for reading and writing are 5 s).
inline httplib::Client local_client(int port) {
  httplib::Client c("127.0.0.1", port);
  c.set_read_timeout(testsupport::kLeastTimeout);
  c.set_write_timeout(testsupport::kLeastTimeout);
  return c;
}

class ServeProcess {
 public:
  explicit ServeProcess(const std::filesystem::path& home,
                        const std::string& binary = testsupport::quillory_program(),
                        const std::string& endpoints = "") {
    // The program gives the test's stubs as long as the test program does.
    nlohmann::json seams =
        endpoints.empty() ? nlohmann::json::object() : nlohmann::json::parse(endpoints);
    seams["least_timeout_ms"] = testsupport::kLeastTimeout.count();
    std::map<std::string, std::optional<std::string>> changes{
        {"XDG_CONFIG_HOME", (home / "config").string()},
        {"HOME", home.string()},
        {"QUILLORY_ENDPOINTS", seams.dump()}};
    const testsupport::ChildEnv env(changes);
    char* const argv[] = {const_cast<char*>(binary.c_str()), const_cast<char*>("--serve"), nullptr};
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      execve(binary.c_str(), argv, env.envp());
      _exit(127);
    }
    close(out[1]);
    out_ = fdopen(out[0], "r");
    read_address();
  }
  ~ServeProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    if (out_) fclose(out_);
  }
  int stop(int signal = SIGTERM) {
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }
  // Reads the next address line (a restarted process prints a new one on the same output).
  void read_address() {
    char line[512] = {0};
    if (!fgets(line, sizeof line, out_)) throw std::runtime_error("no address printed");
    address_ = line;
    while (!address_.empty() && (address_.back() == '\n' || address_.back() == '\r'))
      address_.pop_back();
    auto colon = address_.rfind(':');
    port_ = std::stoi(address_.substr(colon + 1));
    token_ = address_.substr(address_.find("token=") + 6);
  }
  const std::string& address() const { return address_; }
  int port() const { return port_; }
  const std::string& token() const { return token_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
  std::string address_, token_;
  int port_ = 0;
};

}  // namespace
