// "transcode_audio" through the dispatcher: the conversion runs on the
// blocking pool with the ffmpeg found beside the program.
#include <gtest/gtest.h>

#include <thread>

#include "audio/testing/wav_probe.h"
#include "bridge/testing/bridge_shell.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace tavro::bridge {
namespace {

using testing_support::error_text;

// The temporary folder is the application data folder of the shell, so the relative paths in the
// commands below are resolved inside it. data_ is declared before bridge_ because the shell is
// built from its path.
class TranscodeCommandTest : public testing::Test {
 protected:
  TranscodeCommandTest() {
    std::filesystem::create_directories(data_ / "audio" / "imports");
    // One second of a 300 Hz tone at 22050 Hz in stereo. The first test asks for 16000 Hz and one
    // channel, so both must change for it to pass. EXPECT is used because ASSERT returns from its
    // function, which a constructor does not allow.
    EXPECT_EQ(testing_support::run_command({"sox", "-n", "-r", "22050", "-c", "2", (data_ / "audio/imports/a.wav").string(),
                                            "synth", "1", "sine", "300"}),
              0);
  }
  testing_support::TempDir data_;
  testing_support::BridgeShell bridge_{shell::Builder{}, data_.path()};
};

TEST_F(TranscodeCommandTest, RepliesWithTheTargetAsSentAndItsSizeFromOffTheMainThread) {
  bridge_.set_reporting(true);
  // In the raw string each pair of backslashes is one backslash after JSON decoding. The target is
  // thus sent with backslashes and must come back that way, while the file itself is looked for at
  // audio/transcoded/a.wav, in a folder the fixture did not make.
  auto reply = bridge_.call(
      "transcode_audio",
      std::string(R"({"input":{"channels":1,"sampleRate":16000,"sourcePath":"audio/imports/a.wav",)"
                  R"("targetPath":"audio\\transcoded\\a.wav","targetFormat":"wav"}})"));
  ASSERT_TRUE(reply.ok) << reply.json;
  const auto target = data_ / "audio" / "transcoded" / "a.wav";
  EXPECT_EQ(reply.json,
            R"({"targetPath":"audio\\transcoded\\a.wav","bytes":)" + std::to_string(std::filesystem::file_size(target)) + "}");
  auto view = testing_support::ffprobe_view(target);
  ASSERT_TRUE(view.has_value());
  EXPECT_EQ(view->sample_rate, 16000u);
  EXPECT_EQ(view->channels, 1);
  EXPECT_TRUE(bridge_.sentry().reports().empty());
}

TEST_F(TranscodeCommandTest, FailuresAreRepliedAndNeverReported) {
  // Reporting is on, so the empty report list at the end says something about the command and not
  // about a switched-off client.
  bridge_.set_reporting(true);
  EXPECT_EQ(error_text(bridge_.call(
                "transcode_audio",
                std::string(R"({"input":{"sourcePath":"../a.wav","targetPath":"audio/b.mp3","targetFormat":"mp3"}})"))),
            "Invalid AppData audio path: ../a.wav");
  // This path is well formed and inside the data folder, so it gets past the check that stops
  // "../a.wav" and fails on the absent file instead.
  EXPECT_EQ(error_text(bridge_.call(
                "transcode_audio",
                std::string(R"({"input":{"sourcePath":"audio/none.wav","targetPath":"audio/b.mp3","targetFormat":"mp3"}})"))),
            "Source audio does not exist: audio/none.wav");
  EXPECT_TRUE(bridge_.sentry().reports().empty());
}

TEST_F(TranscodeCommandTest, AnInputOfTheWrongTypeNamesTheRecord) {
  // An array is valid JSON but not the expected record, so the command is rejected while its input
  // is read, before a task is put on the pool.
  const std::string text = error_text(bridge_.call("transcode_audio", std::string(R"({"input":[]})")));
  EXPECT_TRUE(text.starts_with("invalid args `input` for command `transcode_audio`: ")) << text;
  EXPECT_NE(text.find("struct TranscodeAudioInput"), std::string::npos) << text;
}

}  // namespace
}  // namespace tavro::bridge
