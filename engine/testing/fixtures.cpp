/*
 * Builds test audio by running sox and espeak-ng as child processes, and gives the paths of
 * libraries and models that tests load. Each WAV maker writes intermediate files beside its
 * output, named after the output's stem, then joins or converts them into the final file. A
 * command that reports a non-zero status ends the work with an exception. The meeting maker also
 * measures each spoken clip, so that tests know where every sentence lies.
 */
#include "fixtures.h"

#include <charconv>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <cstdint>
#include <algorithm>

namespace vantor::testing {
namespace fs = std::filesystem;

namespace {

// Writes the shortest decimal that reads back as the same double, with a point whatever the
// locale, so 1.2 becomes "1.2" on the command line.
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
  // The sample count is truncated, so a fraction of a sample is dropped.
  std::vector<float> s(static_cast<std::size_t>(seconds * 16000));
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / 16000));
  return s;
}

void make_tone_wav(const fs::path& out, const std::vector<TonePiece>& pieces) {
  std::vector<std::string> concat = {"sox"};
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    // The index keeps pieces apart: "a.wav" gives "a-piece0.wav", "a-piece1.wav" and so on. Two
    // outputs with the same stem in one folder would overwrite each other's pieces.
    const fs::path piece = out.parent_path() / (out.stem().string() + "-piece" + std::to_string(i) + ".wav");
    std::vector<std::string> argv = {"sox", "-n", "-r", "16000", "-c", "1", "-b", "16", piece.string(), "synth",
                                     number(pieces[i].seconds), "sine", number(pieces[i].hz > 0 ? pieces[i].hz : 1)};
    // Silence is a 1 Hz sine at volume 0, so it passes through the same synth command and has the
    // same format as the tones.
    if (pieces[i].hz <= 0) argv.insert(argv.end(), {"vol", "0"});
    else argv.insert(argv.end(), {"vol", "0.5"});
    check(run_command(argv), "sox synth");
    concat.push_back(piece.string());
  }
  // sox takes the last file name as the output and joins the inputs before it in order.
  concat.push_back(out.string());
  check(run_command(concat), "sox concatenation");
}

void make_speech_wav(const fs::path& out, const std::string& text, double pad_seconds) {
  const fs::path raw = out.parent_path() / (out.stem().string() + "-espeak.wav");
  check(run_command({"espeak-ng", "-v", "en-us", "-s", "150", "-w", raw.string(), text}), "espeak-ng");
  // Brings espeak-ng's own sample rate to 16 kHz; the two pad values are the silence before and
  // after.
  check(run_command({"sox", raw.string(), "-r", "16000", "-c", "1", "-b", "16", out.string(), "pad",
                     number(pad_seconds), number(pad_seconds)}),
        "sox conversion");
}

namespace {

// The number of sample frames of a 16-bit mono WAV that sox wrote.
std::size_t wav_frames(const fs::path& wav) {
  const std::string bytes = read_text(wav);
  // Chunks start after the 12-byte RIFF header, each with a 4-byte name and a little-endian 4-byte
  // length. Walking them finds the samples even when other chunks come before "data".
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    // Without the unsigned step, a byte of 0x80 or more could be sign-extended and spoil the
    // length.
    const auto u = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
    const std::uint32_t len = u(at + 4) | (u(at + 5) << 8) | (u(at + 6) << 16) | (u(at + 7) << 24);
    // A length beyond the end of the file is cut to the bytes present; two bytes make one mono
    // sample.
    if (bytes.compare(at, 4, "data") == 0) return std::min<std::size_t>(len, bytes.size() - at - 8) / 2;
    // Chunks are padded to even length, so one of 5 bytes advances by 8 + 5 + 1 = 14.
    at += 8 + len + (len & 1);
  }
  throw std::runtime_error("no data in " + wav.string());
}

}  // namespace

std::vector<SpokenSentence> make_meeting_wav(const fs::path& out, const std::vector<std::string>& sentences,
                                             double pause_seconds, double noise_volume, int rate, int channels,
                                             const Voices& voices) {
  constexpr double kLead = 0.5;
  const fs::path dir = out.parent_path();
  const std::string stem = out.stem().string();
  std::vector<SpokenSentence> spoken;
  std::vector<std::string> concat = {"sox"};
  // Tracks where the next clip starts in the finished recording. It must agree with the silence
  // that the sox commands below insert, or the returned times would be off.
  double at = kLead;
  for (std::size_t i = 0; i < sentences.size(); ++i) {
    const fs::path raw = dir / (stem + "-s" + std::to_string(i) + "-espeak.wav");
    const fs::path clip = dir / (stem + "-s" + std::to_string(i) + ".wav");
    // Voices repeat in order, so with two of them sentences 0, 2 and 4 share the first. The list
    // must not be empty.
    const int voice = static_cast<int>(i % voices.size());
    check(run_command({"espeak-ng", "-v", voices[static_cast<std::size_t>(voice)], "-s", "150", "-w", raw.string(),
                       sentences[i]}),
          "espeak-ng");
    check(run_command({"sox", raw.string(), "-r", "16000", "-c", "1", "-b", "16", clip.string()}), "sox conversion");
    // Measured on the converted clip before padding, so the end excludes the pause. With 1.2 s
    // pauses, clips of 3 s and 2 s lie at 0.5 to 3.5 and 4.7 to 6.7.
    const double seconds = static_cast<double>(wav_frames(clip)) / 16000;
    spoken.push_back({at, at + seconds, sentences[i], voice});
    at += seconds + pause_seconds;
    const fs::path padded = dir / (stem + "-s" + std::to_string(i) + "-padded.wav");
    check(run_command({"sox", clip.string(), padded.string(), "pad", "0", number(pause_seconds)}), "sox pad");
    concat.push_back(padded.string());
  }
  const fs::path clean = dir / (stem + "-clean.wav");
  // Adds the opening silence once, to the joined whole, matching the initial value of at.
  concat.insert(concat.end(), {clean.string(), "pad", number(kLead), "0"});
  check(run_command(concat), "sox concatenation");
  fs::path mixed = clean;
  if (noise_volume > 0) {
    const fs::path noise = dir / (stem + "-noise.wav");
    mixed = dir / (stem + "-noisy.wav");
    // -R fixes sox's random seed, so the noise repeats between runs. The clean file is given as
    // input so that the noise takes its length and format.
    check(run_command({"sox", "-R", clean.string(), noise.string(), "synth", "pinknoise", "vol", number(noise_volume)}),
          "sox noise");
    // Explicit volumes of 1 stop sox from scaling each input by one half when mixing, which would
    // change the speech level.
    check(run_command({"sox", "-m", "-v", "1", clean.string(), "-v", "1", noise.string(), mixed.string()}), "sox mix");
  }
  // Rate and channels change only here, so the returned times, being in seconds, hold for any
  // choice of either.
  check(run_command({"sox", mixed.string(), "-r", std::to_string(rate), "-c", std::to_string(channels), "-b", "16",
                     out.string()}),
        "sox final conversion");
  return spoken;
}

const std::vector<std::string>& meeting_sentences() {
  // Built on the first call and kept until the program ends, so iterators from separate calls
  // belong to the same vector.
  static const std::vector<std::string> sentences = {
      "Good morning everyone, thank you for joining the weekly planning meeting.",
      "Let us start with the budget for the new office building.",
      "The contractor sent the final estimate on Monday afternoon.",
      "I think we should ask them to lower the price for the windows.",
      "We also need to hire two more engineers before the summer.",
      "The interviews are scheduled for next Tuesday and Wednesday.",
      "Please send me the list of candidates by the end of the day.",
      "The marketing team wants to launch the product in September.",
      "That sounds good, but the testing must be finished first.",
      "Thank you all, we will meet again at the same time next week.",
  };
  return sentences;
}

fs::path test_plugins_dir() { return VANTOR_TEST_PLUGINS_DIR; }

fs::path built_engine_library() { return test_plugins_dir() / "vantor/vantor-linux-x64-sdk-release/bin/libvantor.so"; }

// Same layout below "plugins" as the library the tests load, but under the program's own output
// folder.
fs::path shipped_engine_library() {
  return fs::path(TAVRO_BIN_DIR) / "plugins/vantor/vantor-linux-x64-sdk-release/bin/libvantor.so";
}

fs::path engine_without_stream_destroy() {
  return fs::path(TAVRO_BUILD_DIR) / "engine/variants/without-stream-destroy/libvantor.so";
}

fs::path tone_model() { return fs::path(TAVRO_SOURCE_DIR) / "engine/testdata/tone-model.bin"; }

}  // namespace vantor::testing
