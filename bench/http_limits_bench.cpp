// Hostile answers against the body limit: a 1 MB gzip body that inflates to 1 GiB and an
// endless chunked stream, into a body (16 MiB limit) and through the Awin feed reader (256 MiB).
// Peak memory: what operator new holds on the client's threads, and the process's resident peak
// (VmHWM, reset before each round through /proc/self/clear_refs) above the resident size then.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "affiliate/readers.h"
#include "peak_memory.h"
#include "platform/error.h"
#include "platform/http.h"
#include "support/stub_server.h"

namespace {

namespace http = platform::http;

// Resets the resident peak to the current resident size; false where the kernel does not allow.
bool reset_resident_peak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  return static_cast<bool>(out.flush());
}

// A figure of /proc/self/status in MB: "VmHWM:" (resident peak) or "VmRSS:" (resident now).
double status_mb(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(field.size())) / 1024.0;
  return 0;
}

struct Host {
  testsupport::StubServer server;
  std::string bomb = testsupport::gzip_zeros(std::size_t{1} << 30);
  Host() {
    server.on("GET", "/bomb", [this](const testsupport::RecordedRequest&) {
      t_untracked = true;  // the stub's copies are not the client's memory
      return testsupport::StubReply{.body = bomb,
                                    .content_type = "application/octet-stream",
                                    .headers = {{"Content-Encoding", "gzip"}}};
    });
    server.on("GET", "/endless", [](const testsupport::RecordedRequest&) {
      t_untracked = true;
      return testsupport::StubReply{
          .content_type = "application/octet-stream",
          .piece = [](std::size_t) { return std::string(std::size_t{1} << 18, 'x'); }};
    });
  }
};

// range(0): 0 the gzip bomb, 1 the endless stream; range(1): 0 into the body, 1 the Awin feed
// reader with the feed limit.
void BM_HostileAnswer(benchmark::State& state) {
  static Host host;
  const bool endless = state.range(0) == 1;
  const bool feed = state.range(1) == 1;
  http::Request request{.url = host.server.url() + (endless ? "/endless" : "/bomb"),
                        .timeout = std::chrono::seconds(120)};
  if (feed) request.max_body = std::size_t{256} << 20;
  std::size_t peak = 0;
  double resident = 0;
  bool resets = true;
  for (auto _ : state) {
    resets = reset_resident_peak() && resets;
    const double resident_before = status_mb("VmRSS:");
    reset_peak();
    std::size_t before = g_live.load();
    affiliate::AwinFeedReader reader;
    if (feed) request.on_data = [&](std::string_view piece) { return reader.feed(piece); };
    try {
      http::send(request);
      state.SkipWithError("the limit did not end the transfer");
    } catch (const Error&) {
    }
    peak = std::max(peak, g_peak.load() - before);
    resident = std::max(resident, status_mb("VmHWM:") - resident_before);
  }
  state.counters["limit_MB"] = static_cast<double>(request.max_body >> 20);
  state.counters["peak_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
  state.counters["resident_growth_MB"] = resident;
  if (!resets) state.SkipWithError("the resident peak could not be reset");
}
BENCHMARK(BM_HostileAnswer)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
