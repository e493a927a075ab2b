// Reads of a file below a folder that another thread swaps for a link to a
// folder outside the scope and back, as fast as they go, for a minute
// (TAVRO_SWAP_STRESS_SECONDS sets another length):
//   FsService/read_file - "plugin:fs|read_file" through a test shell's
//                         dispatch and the blocking pool, with several reads
//                         in flight
//   AssetScheme         - asset_file and the bytes of the descriptor it
//                         opened, as the scheme's handler serves them
// Counters: reads, inside (the file's bytes), refused (an error while the
// folder was a link), outside (the outside file's bytes). Goal: outside = 0;
// a run that served one is reported as an error and the program exits with
// status 1, so `make bench` fails on it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <future>
#include <vector>

#include "base/base64.h"
#include "platform/testing/name_swapper.h"
#include "platform/testing/temp_dir.h"
#include "shell/asset_protocol.h"
#include "shell/plugin_call.h"
#include "read_file_shell.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tavro::platform::testing::NameSwapper;
using tavro::platform::testing::TempDir;
using tavro::platform::testing::write_text;

std::chrono::seconds stress_length() {
  const char* text = std::getenv("TAVRO_SWAP_STRESS_SECONDS");
  return std::chrono::seconds(text ? std::atoi(text) : 60);
}

// data/swap/f.txt "inside" and data/swap-link -> outside/ with f.txt
// "OUTSIDE"; the swapper exchanges the two names.
struct SwapFolders {
  SwapFolders() {
    fs::create_directories(dir / "data/swap");
    fs::create_directories(dir / "outside");
    write_text(dir / "data/swap/f.txt", "inside");
    write_text(dir / "outside/f.txt", "OUTSIDE");
    fs::create_directory_symlink(dir / "outside", dir / "data/swap-link");
  }
  TempDir dir;
};

struct Tally {
  long inside = 0, outside = 0, refused = 0;
  void count(const std::string& bytes) {
    if (bytes == "inside") ++inside;
    else if (bytes == "OUTSIDE") ++outside;
    else ++refused;
  }
  void report(benchmark::State& state, const NameSwapper& swapper) const {
    state.counters["reads"] = static_cast<double>(inside + outside + refused);
    state.counters["inside"] = static_cast<double>(inside);
    state.counters["refused"] = static_cast<double>(refused);
    state.counters["outside"] = static_cast<double>(outside);
    state.counters["swaps"] = static_cast<double>(swapper.swaps());
    if (outside > 0) state.SkipWithError("a read served the outside file");
  }
};

std::string bytes_of(int fd) {
  std::string out;
  char buffer[256];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  return out;
}

void BM_FsServiceReadFile(benchmark::State& state) {
  SwapFolders folders;
  auto built = tavro::bench::read_file_shell(folders.dir.path());
  if (!built) return state.SkipWithError(built.error().c_str());
  auto& shell = **built;
  const std::string args = shell::json_text({{"path", (folders.dir / "data/swap/f.txt").string()}});
  Tally tally;
  NameSwapper swapper(folders.dir / "data/swap", folders.dir / "data/swap-link");
  for (auto _ : state) {
    const auto end = std::chrono::steady_clock::now() + stress_length();
    std::deque<std::future<shell::Reply>> flight;
    while (std::chrono::steady_clock::now() < end || !flight.empty()) {
      while (flight.size() < 8 && std::chrono::steady_clock::now() < end)
        flight.push_back(shell.invoke("plugin:fs|read_file", args, "main-page"));
      shell.pump_until([&] { return flight.front().wait_for(0s) == std::future_status::ready; }, 10s);
      shell::Reply reply = flight.front().get();
      flight.pop_front();
      if (!reply.ok) {
        tally.count("");
        continue;
      }
      auto bytes = tavro::base::base64_decode(shell::Json::parse(reply.json).get<std::string>());
      tally.count(bytes ? std::string(bytes->begin(), bytes->end()) : "");
    }
  }
  swapper.stop();
  tally.report(state, swapper);
}

void BM_AssetScheme(benchmark::State& state) {
  SwapFolders folders;
  shell::PathVariables variables;
  variables.app_data = folders.dir / "data";
  const shell::FsScope scope({*shell::PathPattern::resolve("$APPDATA/**", variables)}, {}, {});
  const std::string request = std::string(shell::asset_url(folders.dir / "data/swap/f.txt")).substr(
      shell::kAssetUrlPrefix.size() - 1);
  Tally tally;
  NameSwapper swapper(folders.dir / "data/swap", folders.dir / "data/swap-link");
  for (auto _ : state) {
    const auto end = std::chrono::steady_clock::now() + stress_length();
    while (std::chrono::steady_clock::now() < end) {
      auto file = shell::asset_file(request, scope);
      tally.count(file ? bytes_of(file->fd.get()) : "");
    }
  }
  swapper.stop();
  tally.report(state, swapper);
}

BENCHMARK(BM_FsServiceReadFile)->Name("FsService/read_file")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_AssetScheme)->Name("AssetScheme")->Iterations(1)->Unit(benchmark::kSecond);

// The console's report, and whether any run ended with an error: Google
// Benchmark itself exits 0 after one.
class ErrorKeepingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) failed_ = failed_ || run.error_occurred;
    ConsoleReporter::ReportRuns(runs);
  }
  bool failed() const { return failed_; }

 private:
  bool failed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ErrorKeepingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter.failed() ? 1 : 0;
}
