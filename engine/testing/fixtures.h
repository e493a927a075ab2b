#pragma once
// Test helpers of the engine's and the loader's tests: audio fixtures made
// with sox and espeak-ng, and where the built libraries stand.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace vantor::testing {

// The project's shared test helpers, under the names the engine's tests use.
using tavro::testing_support::read_text;
using tavro::testing_support::run_command;
using tavro::testing_support::TempDir;
using tavro::testing_support::write_text;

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

// Where one sentence of a meeting fixture is spoken, in seconds from its start,
// and by which of its voices.
struct SpokenSentence {
  double start = 0;
  double end = 0;
  std::string text;
  int voice = 0;
};

// The espeak-ng voices of a meeting, taking turns in this order.
using Voices = std::vector<std::string>;
inline const Voices kTwoVoices = {"en-us", "en-us+f3"};  // US English, male and female

// Writes a WAV of a meeting: espeak-ng says the sentences in turn in the
// voices, each followed by `pause_seconds` of silence, after half a second of it. With `noise_volume` above 0, pink
// noise of that amplitude (sox's "vol"; 0.1 is -20 dB) runs under all of it,
// the same noise on every run. Written at `rate` with `channels` channels
// (16-bit). Returns where each sentence's clip lies.
std::vector<SpokenSentence> make_meeting_wav(const std::filesystem::path& out, const std::vector<std::string>& sentences,
                                             double pause_seconds = 1.2, double noise_volume = 0, int rate = 16000,
                                             int channels = 1, const Voices& voices = kTwoVoices);

// Ten sentences of a planning meeting (about 50 s spoken with 1.2 s pauses).
const std::vector<std::string>& meeting_sentences();

// The engine library the tests load (with its test switches, test_hooks.h),
// the one the program loads (without them), and the test-only variant
// without its last export.
std::filesystem::path built_engine_library();
std::filesystem::path shipped_engine_library();
std::filesystem::path engine_without_stream_destroy();
// The plugins folder of the library the tests load, laid out as the
// program's own "plugins" (the engine's back-end folder, ffmpeg).
std::filesystem::path test_plugins_dir();
// The tone model manifest shipped for tests.
std::filesystem::path tone_model();

}  // namespace vantor::testing
