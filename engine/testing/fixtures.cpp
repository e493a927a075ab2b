#include "fixtures.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <numbers>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace vantor::testing {
namespace fs = std::filesystem;

TempDir::TempDir() {
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path p = fs::temp_directory_path() / ("tavro-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    if (fs::create_directory(p)) {
      path_ = p;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

int run_command(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, STDOUT_FILENO);
    ::dup2(devnull, STDERR_FILENO);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

namespace {

std::string number(double v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, ec == std::errc() ? end : buf);
}

void check(int status, const std::string& what) {
  if (status != 0) throw std::runtime_error(what + " failed with status " + std::to_string(status));
}

}  // namespace

std::vector<float> sine(double seconds, double hz) {
  std::vector<float> s(static_cast<std::size_t>(seconds * 16000));
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / 16000));
  return s;
}

void make_tone_wav(const fs::path& out, const std::vector<TonePiece>& pieces) {
  std::vector<std::string> concat = {"sox"};
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const fs::path piece = out.parent_path() / (out.stem().string() + "-piece" + std::to_string(i) + ".wav");
    std::vector<std::string> argv = {"sox", "-n", "-r", "16000", "-c", "1", "-b", "16", piece.string(), "synth",
                                     number(pieces[i].seconds), "sine", number(pieces[i].hz > 0 ? pieces[i].hz : 1)};
    if (pieces[i].hz <= 0) argv.insert(argv.end(), {"vol", "0"});
    else argv.insert(argv.end(), {"vol", "0.5"});
    check(run_command(argv), "sox synth");
    concat.push_back(piece.string());
  }
  concat.push_back(out.string());
  check(run_command(concat), "sox concatenation");
}

void make_speech_wav(const fs::path& out, const std::string& text, double pad_seconds) {
  const fs::path raw = out.parent_path() / (out.stem().string() + "-espeak.wav");
  check(run_command({"espeak-ng", "-v", "en-us", "-s", "150", "-w", raw.string(), text}), "espeak-ng");
  check(run_command({"sox", raw.string(), "-r", "16000", "-c", "1", "-b", "16", out.string(), "pad",
                     number(pad_seconds), number(pad_seconds)}),
        "sox conversion");
}

std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

fs::path built_engine_library() {
  return fs::path(TAVRO_BIN_DIR) / "plugins/vantor/vantor-linux-x64-sdk-release/bin/libvantor.so";
}

fs::path engine_without_stream_destroy() {
  return fs::path(TAVRO_BUILD_DIR) / "engine/variants/without-stream-destroy/libvantor.so";
}

fs::path tone_model() { return fs::path(TAVRO_SOURCE_DIR) / "engine/testdata/tone-model.bin"; }

}  // namespace vantor::testing
