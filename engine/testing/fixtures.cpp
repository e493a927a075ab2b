#include "fixtures.h"

#include <charconv>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace vantor::testing {
namespace fs = std::filesystem;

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

fs::path built_engine_library() {
  return fs::path(TAVRO_BIN_DIR) / "plugins/vantor/vantor-linux-x64-sdk-release/bin/libvantor.so";
}

fs::path engine_without_stream_destroy() {
  return fs::path(TAVRO_BUILD_DIR) / "engine/variants/without-stream-destroy/libvantor.so";
}

fs::path tone_model() { return fs::path(TAVRO_SOURCE_DIR) / "engine/testdata/tone-model.bin"; }

}  // namespace vantor::testing
