// The memory one "plugin:fs|read_file" costs the native side, through a test
// shell's dispatch and the blocking pool, as the page asks for it:
//   AtTheBound - a file of kLongestFileRead bytes, answered in full
//   PastIt     - a file of four times that, refused with its size
// Counters: peak_MiB, the highest resident memory rose while the call ran
// until its reply was in hand; kept_MiB, what stayed once the reply was let
// go. Goals: peak_MiB at most 1.5 times the file at the bound (the reply's
// base64 text, a third larger than the bytes, and one piece being read), a
// few MiB past it, and kept_MiB a few MiB.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "bench/support/rss_watch.h"
#include "platform/testing/temp_dir.h"
#include "shell/plugin_call.h"
#include "read_file_shell.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void BM_ReadFileMemory(benchmark::State& state) {
  const auto size = static_cast<std::uint64_t>(state.range(0));
  tavro::platform::testing::TempDir dir;
  fs::create_directories(dir / "data");
  const fs::path file = dir / "data/big.bin";
  std::ofstream(file).close();
  fs::resize_file(file, size);  // sparse: it reads as zeros without the disk
  auto built = tavro::bench::read_file_shell(dir.path());
  if (!built) return state.SkipWithError(built.error().c_str());
  auto& shell = **built;
  const std::string args = shell::json_text({{"path", file.string()}});
  long peak_kib = 0, kept_kib = 0;
  for (auto _ : state) {
    tavro::bench::RssWatch rss;
    {
      auto reply = shell.invoke("plugin:fs|read_file", args, "main-page");
      if (!shell.pump_until([&] { return reply.wait_for(0s) == std::future_status::ready; }, 60s))
        return state.SkipWithError("no answer");
      const shell::Reply answer = reply.get();
      if (answer.ok != (size <= shell::kLongestFileRead)) return state.SkipWithError(answer.json.substr(0, 200).c_str());
      peak_kib = std::max(peak_kib, rss.growth_kib());
    }
    kept_kib = std::max(kept_kib, rss.kept_kib());
  }
  state.counters["peak_MiB"] = static_cast<double>(peak_kib) / 1024;
  state.counters["kept_MiB"] = static_cast<double>(kept_kib) / 1024;
  state.counters["file_MiB"] = static_cast<double>(size) / (1024 * 1024);
}

BENCHMARK(BM_ReadFileMemory)
    ->Name("ReadFile/AtTheBound")
    ->Arg(static_cast<std::int64_t>(shell::kLongestFileRead))
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFileMemory)
    ->Name("ReadFile/PastIt")
    ->Arg(static_cast<std::int64_t>(4 * shell::kLongestFileRead))
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
