#include "audio_file.h"

#include <gtest/gtest.h>

#include "fixtures.h"
#include "vantor_abi.h"

namespace vantor {
namespace {

using testing::TempDir;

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

}  // namespace
}  // namespace vantor
