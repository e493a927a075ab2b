#pragma once
// Test helpers shared by the engine's and the loader's tests: temporary
// folders, child commands and audio fixtures made with sox and espeak-ng.
#include <filesystem>
#include <string>
#include <vector>

namespace vantor::testing {

// A fresh folder under the system temp folder, removed with its contents
// when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& rel) const { return path_ / rel; }

 private:
  std::filesystem::path path_;
};

// Runs argv[0] (looked up in PATH) with the arguments, without a shell, with
// its output discarded; returns its exit status (-1 when it did not exit).
int run_command(const std::vector<std::string>& argv);

// One piece of a tone fixture: a sine of `hz` (0 for silence) lasting `seconds`.
struct TonePiece {
  double hz;
  double seconds;
};

// 16 kHz samples of a sine of amplitude 0.5 (for tests that need no file).
std::vector<float> sine(double seconds, double hz);

// Writes a 16 kHz mono 16-bit WAV of the pieces in order, made with sox.
void make_tone_wav(const std::filesystem::path& out, const std::vector<TonePiece>& pieces);

// Writes a 16 kHz mono 16-bit WAV of espeak-ng (US English) saying `text`,
// with `pad_seconds` of silence before and after.
void make_speech_wav(const std::filesystem::path& out, const std::string& text, double pad_seconds = 0.3);

std::string read_text(const std::filesystem::path& file);
void write_text(const std::filesystem::path& file, const std::string& text);

// The built engine library and the test-only variant without its last export.
std::filesystem::path built_engine_library();
std::filesystem::path engine_without_stream_destroy();
// The tone model manifest shipped for tests.
std::filesystem::path tone_model();

}  // namespace vantor::testing
