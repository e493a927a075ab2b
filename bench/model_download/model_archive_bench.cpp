// Unpacking and hashing a model archive of about 200 MiB (fp16 weights,
// which deflate shrinks by a sixth or so, as real model files), ours
// against the tools in the same run:
//   Unpack_Ours    model_archive_extract: read, inflate, CRC-32, write, marker, rename
//   Unpack_Unzip   unzip -o -qq into a folder
//   Sha256_Ours    sha256_file_hex: the archive read back in 1 MiB blocks
//   Sha256_OpenSsl openssl dgst -sha256
// Goals: unpacking at least as fast as unzip (ratio >= 1), hashing at least
// 90 % of openssl's speed (ratio >= 0.9). The ratios are printed at the end.
// Times are wall-clock times (the tools run as child processes). The work
// folder is made in the temporary folder: TMPDIR=/dev/shm takes the disk
// out of the figures, the default folder keeps it in.
//
// For whole-process timing (with /usr/bin/time or any timer) the program
// also runs one step and exits:
//   model_archive_bench --make <folder>            writes <folder>/model.zip
//   model_archive_bench --unpack <archive> <folder>
//   model_archive_bench --sha256 <file>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/support/ratio_reporter.h"
#include "model_download/extract.h"
#include "model_download/sha256_file.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using tavro::testing_support::run_command;

constexpr std::size_t weights_bytes = std::size_t{217} << 20;

// Half-precision weights drawn from a normal distribution.
void write_weights(const fs::path& file) {
  std::mt19937_64 rng(17);
  std::normal_distribution<float> normal(0.0f, 0.02f);
  std::vector<std::uint16_t> block(1 << 20);
  std::ofstream out(file, std::ios::binary);
  for (std::size_t written = 0; written < weights_bytes; written += block.size() * 2) {
    for (auto& half : block) {
      const float f = normal(rng);
      std::uint32_t bits;
      std::memcpy(&bits, &f, 4);
      const std::uint32_t sign = (bits >> 16) & 0x8000;
      const int exponent = static_cast<int>((bits >> 23) & 0xFF) - 127 + 15;
      const std::uint32_t mantissa = (bits >> 13) & 0x3FF;
      half = static_cast<std::uint16_t>(exponent <= 0 ? sign : sign | (exponent << 10) | mantissa);
    }
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 2));
  }
}

fs::path make_archive(const fs::path& folder) {
  fs::create_directories(folder / "content/models");
  write_weights(folder / "content/models/ggml-bench.bin");
  const fs::path archive = folder / "model.zip";
  fs::remove(archive);
  run_command({"sh", "-c", "cd \"$1\" && zip -q -r -6 \"$2\" .", "sh", (folder / "content").string(), archive.string()});
  fs::remove_all(folder / "content");
  return archive;
}

std::expected<void, std::string> unpack(const fs::path& archive, const fs::path& folder) {
  const auto result = tavro::model_download::model_archive_extract(
      {.archive = archive,
       .staging_dir = folder / "bench.extracting",
       .model_dir = folder / "bench",
       .model_id = "bench",
       .download_name = "model.zip",
       .verified_sha256 = std::nullopt,
       .downloaded_at = 0,
       .bytes = fs::file_size(archive)});
  if (!result) return std::unexpected(result.error());
  return {};
}

struct Workspace {
  tavro::testing_support::TempDir dir;
  fs::path archive = make_archive(dir.path());
  std::uint64_t unpacked = 0;
};

Workspace& workspace() {
  static Workspace w;
  return w;
}

void BM_Unpack_Ours(benchmark::State& state) {
  Workspace& w = workspace();
  for (auto _ : state) {
    if (auto ok = unpack(w.archive, w.dir / "ours"); !ok) state.SkipWithError(ok.error().c_str());
  }
  w.unpacked = fs::file_size(w.dir / "ours/bench/models/ggml-bench.bin");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * w.unpacked));
  state.counters["archive_MiB"] = static_cast<double>(fs::file_size(w.archive)) / (1 << 20);
}

void BM_Unpack_Unzip(benchmark::State& state) {
  Workspace& w = workspace();
  for (auto _ : state) {
    if (run_command({"unzip", "-o", "-qq", w.archive.string(), "-d", (w.dir / "unzip").string()}) != 0) {
      state.SkipWithError("unzip failed");
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(w.dir / "unzip/models/ggml-bench.bin")));
}

void BM_Sha256_Ours(benchmark::State& state) {
  Workspace& w = workspace();
  for (auto _ : state) {
    auto digest = tavro::model_download::sha256_file_hex(w.archive);
    if (!digest) state.SkipWithError(digest.error().c_str());
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(w.archive)));
}

void BM_Sha256_OpenSsl(benchmark::State& state) {
  Workspace& w = workspace();
  for (auto _ : state) {
    if (run_command({"openssl", "dgst", "-sha256", w.archive.string()}) != 0) state.SkipWithError("openssl failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(w.archive)));
}

BENCHMARK(BM_Unpack_Ours)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();
BENCHMARK(BM_Unpack_Unzip)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();
BENCHMARK(BM_Sha256_Ours)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();
BENCHMARK(BM_Sha256_OpenSsl)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "--make" && argc == 3) {
    std::printf("%s\n", make_archive(argv[2]).c_str());
    return 0;
  }
  if (mode == "--unpack" && argc == 4) {
    auto ok = unpack(argv[2], argv[3]);
    if (!ok) std::fprintf(stderr, "%s\n", ok.error().c_str());
    return ok ? 0 : 1;
  }
  if (mode == "--sha256" && argc == 3) {
    auto digest = tavro::model_download::sha256_file_hex(argv[2]);
    if (!digest) std::fprintf(stderr, "%s\n", digest.error().c_str());
    std::printf("%s\n", digest ? digest->c_str() : "");
    return digest ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  tavro::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("Unpacking", "BM_Unpack_Ours", "BM_Unpack_Unzip", "unzip", 1.0);
  reporter.print_ratio("SHA-256", "BM_Sha256_Ours", "BM_Sha256_OpenSsl", "openssl", 0.9);
  benchmark::Shutdown();
  return 0;
}
