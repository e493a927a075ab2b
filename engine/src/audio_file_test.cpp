#include "audio_file.h"
#include "resampler.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "vantor_abi.h"

namespace vantor {
namespace {

using testing::TempDir;

void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

// A mono 16-bit PCM WAVE file that claims `rate`, with `frames` frames of silence.
std::string wave_claiming(std::uint32_t rate, std::uint32_t frames) {
  std::string w = "RIFF";
  put32(w, 36 + frames * 2);
  w += "WAVEfmt ";
  put32(w, 16);
  put16(w, 1);  // PCM
  put16(w, 1);  // mono
  put32(w, rate);
  put32(w, rate * 2);
  put16(w, 2);
  put16(w, 16);
  w += "data";
  put32(w, frames * 2);
  w.append(frames * 2, '\0');
  return w;
}

TEST(AudioFile, ReadsAndConvertsWaveEncodings) {
  TempDir dir;
  struct Case {
    std::vector<std::string> format;
    std::size_t expected_samples;
  } cases[] = {
      {{"-r", "16000", "-c", "1", "-b", "16"}, 8000},
      {{"-r", "44100", "-c", "2", "-b", "16"}, 8000},
      {{"-r", "48000", "-c", "1", "-e", "floating-point", "-b", "32"}, 8000},
      {{"-r", "8000", "-c", "1", "-b", "24"}, 7998},
  };
  for (const auto& c : cases) {
    const auto file = dir / "a.wav";
    std::vector<std::string> argv = {"sox", "-n"};
    argv.insert(argv.end(), c.format.begin(), c.format.end());
    argv.insert(argv.end(), {file.string(), "synth", "0.5", "sine", "440", "vol", "0.5"});
    ASSERT_EQ(testing::run_command(argv), 0);
    auto samples = read_audio_file(file);
    ASSERT_TRUE(samples.has_value()) << c.format[1];
    EXPECT_NEAR(static_cast<double>(samples->size()), static_cast<double>(c.expected_samples), 2.0) << c.format[1];
    float peak = 0;
    for (float s : *samples) peak = std::max(peak, std::abs(s));
    EXPECT_NEAR(peak, 0.5f, 0.02f);
  }
}

TEST(AudioFile, FailuresAreResultCodes) {
  TempDir dir;
  EXPECT_EQ(read_audio_file(dir / "missing.wav").error(), VANTOR_READ_AUDIO);
  testing::write_text(dir / "text.wav", "this is not audio at all");
  EXPECT_EQ(read_audio_file(dir / "text.wav").error(), VANTOR_INVALID_AUDIO_FORMAT);
  ASSERT_EQ(testing::run_command({"sox", "-n", "-r", "16000", "-c", "1", "-b", "8", (dir / "u8.wav").string(),
                                  "synth", "0.1", "sine", "440"}), 0);
  EXPECT_EQ(read_audio_file(dir / "u8.wav").error(), VANTOR_INVALID_AUDIO_FORMAT);
  ASSERT_EQ(testing::run_command({"sox", "-n", "-r", "16000", "-c", "1", "-b", "16", (dir / "empty.wav").string(),
                                  "trim", "0", "0"}), 0);
  EXPECT_EQ(read_audio_file(dir / "empty.wav").error(), VANTOR_INVALID_AUDIO);
}

TEST(AudioFile, RatesOutsideTheSupportedRangeAreRefusedBeforeConverting) {
  TempDir dir;
  struct Case {
    std::uint32_t rate;
    bool accepted;
  } cases[] = {
      {1, false},  // 200 000 frames would ask for 12.8 GB at 16 kHz
      {7999, false}, {8000, true}, {16000, true}, {384000, true}, {384001, false}, {0xFFFFFFFF, false},
  };
  for (const auto& c : cases) {
    testing::write_text(dir / "claim.wav", wave_claiming(c.rate, 200000));
    const auto read = read_audio_file(dir / "claim.wav");
    EXPECT_EQ(read.has_value(), c.accepted) << c.rate;
    if (!c.accepted) EXPECT_EQ(read.error(), VANTOR_INVALID_AUDIO_FORMAT) << c.rate;
    else EXPECT_EQ(read->size(), engine_rate_length(200000, static_cast<int>(c.rate))) << c.rate;
  }
}

TEST(AudioFile, OnlyRegularFilesUpToTheWaveLimitAreRead) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe.wav").c_str(), 0600), 0);
  testing::write_text(dir / "huge.wav", wave_claiming(16000, 16));
  ASSERT_EQ(::truncate((dir / "huge.wav").c_str(), static_cast<off_t>(kMaxAudioFileBytes + 1)), 0);  // sparse
  struct Case {
    const char* what;
    std::filesystem::path path;
    std::int32_t code;
  } cases[] = {
      {"endless device", "/dev/zero", VANTOR_READ_AUDIO},
      {"named pipe without a writer", dir / "pipe.wav", VANTOR_READ_AUDIO},
      {"folder", dir.path(), VANTOR_READ_AUDIO},
      {"bigger than a WAVE header can describe", dir / "huge.wav", VANTOR_INVALID_AUDIO_FORMAT},
  };
  for (const auto& c : cases) {
    const auto read = read_audio_file(c.path);
    ASSERT_FALSE(read.has_value()) << c.what;
    EXPECT_EQ(read.error(), c.code) << c.what;
  }
}

}  // namespace
}  // namespace vantor
