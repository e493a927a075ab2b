// Verifying the prehashed minisign signature of a 200 MiB package, ours
// against minisign in the same run:
//   Verify_Ours        verify_update_signature on the bytes in memory (as
//                      a download holds them): BLAKE2b-512, two Ed25519
//   Verify_OursFromFile the same after reading the file into memory first
//   Verify_Minisign    minisign -Vm <file> -P <key> -x <sig> -q
// Goal: ours at least 90 % of minisign's speed (ratio >= 0.9) for the bytes
// in memory, where a download holds them; the file row is for reference
// (a fresh 200 MiB buffer each time, against minisign's streaming). The ratios
// are printed at the end. Wall-clock times (minisign runs as a child
// process). The work folder is made in the temporary folder; TMPDIR=/dev/shm
// takes the disk out of the figures.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bench/support/ratio_reporter.h"
#include "base/base64.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"
#include "updater/signature.h"

namespace {

namespace fs = std::filesystem;
using tavro::testing_support::read_text;
using tavro::testing_support::run_command;

constexpr std::size_t kPackageBytes = std::size_t{200} << 20;

std::string b64(const std::string& text) {
  return tavro::base::base64_encode({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

struct Workspace {
  Workspace() {
    std::mt19937_64 rng(23);
    package.resize(kPackageBytes);
    for (std::size_t i = 0; i + 8 <= package.size(); i += 8) {
      const std::uint64_t v = rng();
      std::memcpy(package.data() + i, &v, 8);
    }
    { std::ofstream(file, std::ios::binary).write(package.data(), static_cast<std::streamsize>(package.size())); }
    const std::string pub = (dir / "key.pub").string(), sec = (dir / "key.sec").string();
    if (run_command({"minisign", "-G", "-W", "-p", pub, "-s", sec}) != 0 ||
        run_command({"minisign", "-S", "-s", sec, "-m", file.string(), "-x", sig_file.string()}) != 0)
      throw std::runtime_error("minisign could not make the signature");
    pubkey_file_text = read_text(pub);
    signature = b64(read_text(sig_file));
    pubkey = b64(pubkey_file_text);
    // The key line alone, as minisign -P takes it.
    pubkey_line = pubkey_file_text.substr(pubkey_file_text.find('\n') + 1);
    pubkey_line = pubkey_line.substr(0, pubkey_line.find('\n'));
  }
  tavro::testing_support::TempDir dir;
  fs::path file = dir / "package.exe";
  fs::path sig_file = dir / "package.exe.minisig";
  std::string package, signature, pubkey, pubkey_file_text, pubkey_line;
};

Workspace& workspace() {
  static Workspace w;
  return w;
}

void BM_Verify_Ours(benchmark::State& state) {
  Workspace& w = workspace();
  for (auto _ : state) {
    auto ok = tavro::updater::verify_update_signature(w.package, w.signature, w.pubkey);
    if (!ok) state.SkipWithError(ok.error().text().c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPackageBytes));
}

void BM_Verify_OursFromFile(benchmark::State& state) {
  Workspace& w = workspace();
  for (auto _ : state) {
    std::string bytes(fs::file_size(w.file), '\0');
    std::ifstream(w.file, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    auto ok = tavro::updater::verify_update_signature(bytes, w.signature, w.pubkey);
    if (!ok) state.SkipWithError(ok.error().text().c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPackageBytes));
}

void BM_Verify_Minisign(benchmark::State& state) {
  Workspace& w = workspace();
  for (auto _ : state) {
    if (run_command({"minisign", "-V", "-q", "-m", w.file.string(), "-x", w.sig_file.string(), "-P", w.pubkey_line}) != 0)
      state.SkipWithError("minisign -V failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPackageBytes));
}

BENCHMARK(BM_Verify_Ours)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();
BENCHMARK(BM_Verify_OursFromFile)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();
BENCHMARK(BM_Verify_Minisign)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  tavro::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("Verification in memory", "BM_Verify_Ours", "BM_Verify_Minisign", "minisign", 0.9);
  reporter.print_ratio("Verification from the file", "BM_Verify_OursFromFile", "BM_Verify_Minisign", "minisign", 0.9);
  benchmark::Shutdown();
  return 0;
}
