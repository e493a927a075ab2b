// The recorder commands end to end over a private PulseAudio server: the
// capture layer, the callbacks, the events, the WAV files and the replies.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "audio/recorder.h"
#include "audio/testing/wav_probe.h"
#include "bridge/testing/bridge_shell.h"
#include "json/parse.h"
#include "tests/support/pulse_server.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace tavro::bridge {
namespace {

using namespace std::chrono_literals;
using testing_support::BridgeShell;
using testing_support::DefaultPulseServer;
using testing_support::error_text;
using testing_support::PulseServer;
using testing_support::TempDir;

// A microphone that hears a 440 Hz tone (48 kHz mono float; the test module
// hands it over in blocks of two seconds) and a default sink to play into.
const std::string kToneDevices =
    "load-module module-sine-source source_name=mic rate=48000 frequency=440\n"
    "load-module module-null-sink sink_name=speakers format=float32le rate=48000 channels=2\n"
    "set-default-source mic\n"
    "set-default-sink speakers\n";

// One live capture event, read back.
struct AudioData {
  // In the order of the payload; with two channels one frame takes two entries.
  std::vector<double> samples;
  std::uint64_t sample_rate = 0;
  std::uint64_t channels = 0;
};

// Runs the commands through a bridge whose capture goes to a private sound server. Derived
// fixtures change just the server's devices, and the tests watch the shell's events to learn how
// far a recording has come.
class RecorderCommandsTest : public testing::Test {
 protected:
  // `devices` is the server's module script. The audio folder is made here because the stops write
  // into it and CancelWritesNothing lists it even when no file was written.
  explicit RecorderCommandsTest(const std::string& devices = kToneDevices) : server_(devices) {
    std::filesystem::create_directories(data_ / "audio");
  }
  // The capture threads end before the shell they send to goes.
  ~RecorderCommandsTest() override {
    // Both recorders are cancelled whichever one the test used, also after a failed ASSERT. The
    // replies are ignored, since there may be nothing to cancel.
    call("cancel_recording");
    call("cancel_system_audio_recording");
  }

  // The default suits the commands that need no key from the page; stop_recording and
  // stop_system_audio_recording need a path.
  shell::Reply call(const std::string& command, const std::string& args = "{}") {
    return bridge_.call(command, args);
  }
  // Reads the shell's whole event list anew on each call, so the result grows during a recording
  // and covers earlier recordings of the same test. The microphone uses the default event, the
  // system recorder "system-audio-data".
  std::vector<AudioData> audio_data(std::string_view event = "audio-data") {
    std::vector<AudioData> out;
    for (const auto& e : bridge_.shell().events()) {
      if (e.event != event) continue;
      auto payload = json::parse_value(e.payload_json);
      // A payload that does not parse fails the test but is skipped, so the remaining events can
      // still be read.
      EXPECT_TRUE(payload.has_value()) << e.payload_json;
      if (!payload) continue;
      AudioData data;
      for (const auto& v : payload->find("samples")->as_array()) data.samples.push_back(v.as_number().to_double());
      data.sample_rate = payload->find("sample_rate")->as_number().as_unsigned();
      data.channels = payload->find("channels")->as_number().as_unsigned();
      out.push_back(std::move(data));
    }
    return out;
  }
  // Runs the event loop until `done` holds (10 s at most).
  bool until(const std::function<bool()>& done) { return bridge_.shell().pump_until(done, 10s); }
  std::string audio_path(const std::string& name) const { return (data_ / "audio" / name).string(); }
  // The path is inserted without escaping, so it must hold no quote or backslash: /tmp/a/mic.wav
  // becomes {"path":"/tmp/a/mic.wav"}.
  static std::string path_args(const std::string& path) { return R"({"path":")" + path + R"("})"; }

  // The order is needed: default_server_ takes the address of server_, and bridge_ takes the
  // folder of data_. Destruction runs backwards, so the bridge is gone before the server and the
  // folder it uses.
  PulseServer server_;
  DefaultPulseServer default_server_{server_.address()};
  TempDir data_;
  BridgeShell bridge_{shell::Builder{}, data_.path()};
};

TEST_F(RecorderCommandsTest, AToneRecordedFromTheMicrophoneIsWrittenAsAWavTheToolsRead) {
  ASSERT_TRUE(server_.ok()) << server_.log();
  ASSERT_EQ(call("start_recording").json, "null");
  EXPECT_EQ(call("is_recording").json, "true");
  // Waits for delivered blocks instead of a fixed time, so a slow machine does not end up with an
  // empty recording.
  ASSERT_TRUE(until([&] { return audio_data().size() >= 5; }));
  const auto path = audio_path("mic.wav");
  auto stopped = call("stop_recording", path_args(path));
  ASSERT_TRUE(stopped.ok) << stopped.json;
  EXPECT_EQ(stopped.json, "\"" + path + "\"");
  EXPECT_EQ(call("is_recording").json, "false");

  // Summed after the stop, because more blocks may arrive between the end of the wait and the
  // stop, and those are in the file too.
  std::size_t sent = 0;
  for (const auto& data : audio_data()) {
    EXPECT_EQ(data.sample_rate, 48000u);
    EXPECT_EQ(data.channels, 1u);
    sent += data.samples.size();
  }
  // Two outside programs read the header, so a mistake shared by the WAV writer and the test's own
  // parser would still show.
  for (auto view : {testing_support::soxi_view(path), testing_support::ffprobe_view(path)}) {
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ(view->sample_rate, 48000u);
    EXPECT_EQ(view->channels, 1);
  }
  auto wav = testing_support::parse_wav(testing_support::read_bytes(path));
  ASSERT_TRUE(wav.has_value());
  EXPECT_EQ(wav->samples.size(), sent) << "the file holds exactly what the events carried";
  // The matching sample count alone would also hold for a file of zeros.
  EXPECT_GT(testing_support::rms(wav->samples), 0.1) << "the tone, not silence";
}

TEST_F(RecorderCommandsTest, CancelWritesNothing) {
  ASSERT_TRUE(server_.ok()) << server_.log();
  ASSERT_EQ(call("start_recording").json, "null");
  // There must be something recorded, or the cancel would have nothing to throw away and the test
  // would prove little.
  ASSERT_TRUE(until([&] { return !audio_data().empty(); }));
  EXPECT_EQ(call("cancel_recording").json, "null");
  const auto path = audio_path("cancelled.wav");
  // The path is a permitted one, so the refusal comes from the discarded samples: the text says
  // that no audio data was recorded.
  EXPECT_EQ(error_text(call("stop_recording", path_args(path))), "没有录制到音频数据");
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(std::filesystem::is_empty(data_ / "audio"));
}

TEST_F(RecorderCommandsTest, TheStopToBytesDecodesToTheSameWavAsTheFile) {
  ASSERT_TRUE(server_.ok()) << server_.log();
  ASSERT_EQ(call("start_recording").json, "null");
  ASSERT_TRUE(until([&] { return audio_data().size() >= 3; }));
  auto bytes = call("stop_recording_to_bytes");
  ASSERT_TRUE(bytes.ok) << bytes.json;
  auto text = json::parse_value(bytes.json);
  ASSERT_TRUE(text.has_value() && text->is_string());
  const std::string base64(text->as_string());
  // Base64 turns each 3 bytes into 4 characters and pads the last group: 46 bytes make 16 groups,
  // hence 64 characters.
  EXPECT_EQ(base64.size() % 4, 0u);
  // Rejects line breaks and the URL-safe characters "-" and "_", which a page's decoder may not
  // accept.
  EXPECT_EQ(base64.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
            std::string::npos);
  testing_support::write_text(data_ / "wav.b64", base64);
  // Decoded by the system's tool and not by the project's code, so the encoder is not checked
  // against itself.
  auto decoded = testing_support::run_filter({"base64", "-d", (data_ / "wav.b64").string()}, "");
  ASSERT_TRUE(decoded.has_value());

  const auto path = audio_path("again.wav");
  // The first stop must keep the samples for this to succeed. Both results then come from one
  // recording and can be compared byte for byte, header included.
  ASSERT_TRUE(call("stop_recording", path_args(path)).ok) << "a second stop writes the same recording";
  const auto file = testing_support::read_bytes(path);
  EXPECT_EQ(std::string(file.begin(), file.end()), *decoded);
}

TEST_F(RecorderCommandsTest, TheSystemRecorderCapturesAToneThatIsPlayed) {
  ASSERT_TRUE(server_.ok()) << server_.log();
  // The 30 s tone outlasts the 10 s limit of until(), so it cannot run out while the test still
  // waits for it.
  ASSERT_EQ(testing_support::run_command({"sox", "-n", "-r", "48000", "-c", "2", (data_ / "tone.wav").string(),
                                          "synth", "30", "sine", "440"}),
            0);
  ASSERT_EQ(call("start_system_audio_recording").json, "null");
  EXPECT_EQ(call("is_system_audio_recording").json, "true");
  auto player = server_.start({"paplay", "--latency-msec=20", (data_ / "tone.wav").string()});
  // Waits for a loud sample, not for a number of events, because blocks captured before the player
  // is heard may be silent.
  ASSERT_TRUE(until([&] {
    for (const auto& data : audio_data("system-audio-data"))
      for (double s : data.samples)
        if (std::abs(s) > 0.5) return true;
    return false;
  }));
  const auto path = audio_path("system.wav");
  ASSERT_TRUE(call("stop_system_audio_recording", path_args(path)).ok);
  EXPECT_EQ(call("is_system_audio_recording").json, "false");
  auto view = testing_support::ffprobe_view(path);
  ASSERT_TRUE(view.has_value());
  EXPECT_EQ(view->sample_rate, 48000u);
  EXPECT_EQ(view->channels, 2);
  auto wav = testing_support::parse_wav(testing_support::read_bytes(path));
  ASSERT_TRUE(wav.has_value());
  // Compares magnitudes, so a negative peak counts as well. std::abs works on the value widened to
  // int, so even -32768 has a proper magnitude.
  const auto loudest = std::max_element(wav->samples.begin(), wav->samples.end(),
                                        [](std::int16_t a, std::int16_t b) { return std::abs(a) < std::abs(b); });
  // Half of the 16-bit full scale is about 16383, so a sample above 0.5 in the events should
  // exceed 16000 in the file, with some room for rounding.
  EXPECT_GT(std::abs(*loudest), 16000) << "the tone is in the file";
}

TEST_F(RecorderCommandsTest, IsSystemAudioPausedFollowsTheRecording) {
  ASSERT_TRUE(server_.ok()) << server_.log();
  EXPECT_EQ(call("is_system_audio_paused").json, "false");
  ASSERT_EQ(call("start_system_audio_recording").json, "null");
  ASSERT_EQ(call("pause_system_audio_recording").json, "null");
  EXPECT_EQ(call("is_system_audio_paused").json, "true");
  // Stopped while still paused, so the last query shows that a stop also ends the pause.
  ASSERT_TRUE(call("stop_system_audio_recording_to_bytes").ok);
  EXPECT_EQ(call("is_system_audio_paused").json, "false");
}

TEST_F(RecorderCommandsTest, StartStoresTheHandleSoStatusEventsReachThePages) {
  ASSERT_TRUE(server_.ok()) << server_.log();
  ASSERT_EQ(call("start_recording").json, "null");
  ASSERT_EQ(call("pause_recording").json, "null");
  ASSERT_EQ(call("cancel_recording").json, "null");
  // The audio blocks sent in between are filtered out; the three status changes must then match
  // exactly, in order and without repeats.
  std::vector<std::string> statuses;
  for (const auto& e : bridge_.shell().events())
    if (e.event == "recording-status-changed") statuses.push_back(e.payload_json);
  EXPECT_EQ(statuses, (std::vector<std::string>{R"({"isPaused":false,"isRecording":true})",
                                                R"({"isPaused":true,"isRecording":true})",
                                                R"({"isPaused":false,"isRecording":false})"}));
}

TEST_F(RecorderCommandsTest, AStopOutsideTheAudioFolderIsRefusedReportedAndCanBeRetried) {
  ASSERT_TRUE(server_.ok()) << server_.log();
  bridge_.set_reporting(true);
  ASSERT_EQ(call("start_recording").json, "null");
  ASSERT_TRUE(until([&] { return !audio_data().empty(); }));
  // The file would lie in the data folder itself, one level above "audio", so being inside the
  // application's data is not enough.
  const std::string outside = (data_ / "escape.wav").string();
  EXPECT_EQ(error_text(call("stop_recording", path_args(outside))),
            "创建文件失败: Invalid AppData audio path: " + outside);
  EXPECT_FALSE(std::filesystem::exists(outside));
  // ASSERT, because the next check reads the first report.
  ASSERT_EQ(bridge_.sentry().count("stop_recording"), 1);
  // The client scrubs the path out of what it sends.
  EXPECT_TRUE(bridge_.sentry().reports()[0].error_text.starts_with("创建文件失败: Invalid AppData audio path: "));
  // The refused stop must have left the samples in the recorder, or this one would have nothing to
  // write.
  EXPECT_TRUE(call("stop_recording", path_args(audio_path("retry.wav"))).ok);
}

TEST_F(RecorderCommandsTest, AStopWithoutAPathIsAnArgumentErrorThatLeavesTheRecordingRunning) {
  ASSERT_TRUE(server_.ok()) << server_.log();
  bridge_.set_reporting(true);
  ASSERT_EQ(call("start_recording").json, "null");
  // stop_command asks for the path before it takes the recorder's lock, so the recorder is not
  // touched. Argument errors are rejected without a report, hence the empty list below.
  EXPECT_EQ(error_text(call("stop_recording")),
            "invalid args `path` for command `stop_recording`: command stop_recording missing required key path");
  EXPECT_EQ(call("is_recording").json, "true");
  EXPECT_TRUE(bridge_.sentry().reports().empty());
}

TEST_F(RecorderCommandsTest, TheMicrophoneChecksFindTheSource) {
  ASSERT_TRUE(server_.ok()) << server_.log();
  // Neither check needs a recording to be started first.
  EXPECT_EQ(call("check_microphone_hardware").json, "true");
  EXPECT_EQ(call("check_microphone_permission").json, "true");
}

// A microphone that delivers silence in real time, a buffer every 20 ms.
class PacedMicrophoneTest : public RecorderCommandsTest {
 protected:
  // Loads no sink, so this fixture suits the microphone commands.
  PacedMicrophoneTest()
      : RecorderCommandsTest(
            "load-module module-null-source source_name=mic format=float32le rate=48000 channels=1\n"
            "set-default-source mic\n") {}
};

TEST_F(PacedMicrophoneTest, ThePausedStretchIsLeftOut) {
  ASSERT_TRUE(server_.ok()) << server_.log();
  // Taken before the start and compared after the stop, so the wall time covers the whole
  // recording with its pause.
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(call("start_recording").json, "null");
  ASSERT_TRUE(until([&] { return audio_data().size() >= 3; }));
  ASSERT_EQ(call("pause_recording").json, "null");
  EXPECT_EQ(call("is_paused").json, "true");
  // The stretch the recording must not hold; the source goes on delivering.
  constexpr auto paused_stretch = 500ms;
  std::this_thread::sleep_for(paused_stretch);
  // Counted after the sleep, so the three further blocks awaited below were delivered after this
  // point and not before the pause.
  const auto before_resume = audio_data().size();
  ASSERT_EQ(call("resume_recording").json, "null");
  ASSERT_TRUE(until([&] { return audio_data().size() >= before_resume + 3; }));
  const auto path = audio_path("paused.wav");
  ASSERT_TRUE(call("stop_recording", path_args(path)).ok);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  auto view = testing_support::soxi_view(path);
  ASSERT_TRUE(view.has_value());
  // With a wall time of 1.2 s the file must be shorter than 1.2 - 0.8 * 0.5 = 0.8 s. Had the pause
  // been recorded, the length would come close to the wall time. The factor leaves 0.1 s for
  // blocks at the edges of the pause.
  EXPECT_LT(view->duration_seconds, wall - 0.8 * std::chrono::duration<double>(paused_stretch).count());
  std::size_t sent = 0;
  for (const auto& data : audio_data()) sent += data.samples.size();
  // The events must leave out the pause as the file does: blocks sent to the pages while paused
  // would make this sum larger than the file.
  EXPECT_EQ(testing_support::parse_wav(testing_support::read_bytes(path))->samples.size(), sent);
}

class NoSourcesTest : public RecorderCommandsTest {
 protected:
  // An empty script loads no devices.
  NoSourcesTest() : RecorderCommandsTest("") {}
};

TEST_F(NoSourcesTest, AServerWithoutSourcesHasNoMicrophoneAndNoOutput) {
  ASSERT_TRUE(server_.ok()) << server_.log();
  bridge_.set_reporting(true);
  EXPECT_EQ(error_text(call("start_recording")), "没有找到默认输入设备");
  // A failed start must not leave the recorder marked as recording.
  EXPECT_EQ(call("is_recording").json, "false");
  EXPECT_EQ(error_text(call("start_system_audio_recording")), "没有找到默认输出设备");
  EXPECT_EQ(call("check_microphone_hardware").json, "false");
  EXPECT_EQ(error_text(call("check_microphone_permission")), "没有找到麦克风设备");
  EXPECT_EQ(bridge_.sentry().count("start_recording"), 1);
  EXPECT_EQ(bridge_.sentry().count("start_system_audio_recording"), 1);
  EXPECT_EQ(bridge_.sentry().count("check_microphone_permission"), 1);
  // A missing microphone is a normal answer of the hardware check, "false", while the permission
  // check treats it as a failure and reports it.
  EXPECT_EQ(bridge_.sentry().count("check_microphone_hardware"), 0);
}

// Devices that keep 32- and 24-bit integer samples: the server converts
// them for the capture streams.
class IntegerSampleDevicesTest : public RecorderCommandsTest {
 protected:
  // The microphone and the sink differ in sample format and rate, so a value taken from the wrong
  // device can be told apart.
  IntegerSampleDevicesTest()
      : RecorderCommandsTest(
            "load-module module-null-source source_name=mic format=s32le rate=48000 channels=2\n"
            "load-module module-null-sink sink_name=speakers format=s24le rate=44100 channels=2\n"
            "set-default-source mic\nset-default-sink speakers\n") {}
};

TEST_F(IntegerSampleDevicesTest, BothRecordersRecordThemIntoWavFilesTheToolsRead) {
  ASSERT_TRUE(server_.ok()) << server_.log();
  ASSERT_EQ(call("start_recording").json, "null");
  ASSERT_EQ(call("start_system_audio_recording").json, "null");
  // Both recorders run at once here; each must have delivered a block before its stop, or there
  // might be nothing to write.
  ASSERT_TRUE(until([&] { return !audio_data().empty() && !audio_data("system-audio-data").empty(); }));
  const auto microphone = audio_path("mic.wav");
  const auto system = audio_path("system.wav");
  ASSERT_TRUE(call("stop_recording", path_args(microphone)).ok);
  ASSERT_TRUE(call("stop_system_audio_recording", path_args(system)).ok);
  // Each file keeps its own device's rate, 48000 for the microphone and 44100 for the sink, so
  // neither a fixed rate nor swapped recorders would pass.
  for (const auto& [path, rate] : {std::pair{microphone, 48000u}, std::pair{system, 44100u}}) {
    auto view = testing_support::soxi_view(path);
    ASSERT_TRUE(view.has_value()) << path;
    EXPECT_EQ(view->sample_rate, rate);
    EXPECT_EQ(view->channels, 2);
  }
}

}  // namespace
}  // namespace tavro::bridge
