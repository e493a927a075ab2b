/*
 * Runs the microphone recorder against a fake capture layer and a test shell, and judges it by the
 * events sent, the streams still live and the WAV data that comes out. The fixture joins one
 * recorder to both; a test starts it, hands over buffers with deliver and then stops, pauses or
 * cancels. Two tables feed the parameterized tests: starts that fail, and links in the audio
 * folder.
 */
#include "audio/recorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <thread>

#include "audio/testing/wav_probe.h"
#include "base/fatal.h"
#include "platform/audio/fake_capture.h"
#include "shell/test_shell.h"
#include "tests/support/temp_dir.h"

namespace tavro::audio {
namespace {

using platform::audio::Device;
using platform::audio::FakeCapture;
using platform::audio::SampleFormat;
using platform::audio::StreamConfig;
using testing_support::parse_wav;
using testing_support::read_bytes;

// Payloads are compared as text, so the key order and the lack of spaces in
// recorder_status_payload are part of what these tests hold fixed.
constexpr const char* kIdle = R"({"isPaused":false,"isRecording":false})";
constexpr const char* kRecording = R"({"isPaused":false,"isRecording":true})";
constexpr const char* kPaused = R"({"isPaused":true,"isRecording":true})";

const Device mic{"mic", "Microphone"};

class RecorderTest : public testing::Test {
 protected:
  RecorderTest() {
    auto built = shell::TestShell::build(shell::Builder{}, shell::Context{}, shell::ShellPaths{});
    shell_ = std::move(*built);
    fake_->set_input(mic, StreamConfig{48000, 2, SampleFormat::F32});
    recorder_.app = shell_.get();
    // The link cases plant their links in this folder, so it must exist before a test body runs.
    std::filesystem::create_directories(data_ / "audio");
  }

  // The payloads of one event, in order.
  std::vector<std::string> sent(std::string_view event) const {
    std::vector<std::string> out;
    for (const auto& e : shell_->events())
      if (e.event == event) out.push_back(e.payload_json);
    return out;
  }
  std::vector<std::string> statuses() const { return sent("recording-status-changed"); }
  std::string wav_path(const std::string& name) const { return (data_ / "audio" / name).string(); }

  // The order of these members matters: recorder_ is built from fake_ and holds a raw pointer to
  // the shell, and since members die in reverse order the recorder goes first.
  std::unique_ptr<shell::TestShell> shell_;
  std::shared_ptr<FakeCapture> fake_ = std::make_shared<FakeCapture>();
  AudioRecorder recorder_ = audio_recorder_new(fake_);
  testing_support::TempDir data_;
};

TEST_F(RecorderTest, StartCapturesSendsEventsAndStopWritesTheWav) {
  ASSERT_TRUE(recorder_start(recorder_).has_value());
  EXPECT_EQ(statuses(), (std::vector<std::string>{kRecording}));
  ASSERT_EQ(fake_->built().size(), 1u);
  EXPECT_EQ(fake_->built()[0].params.sample_rate, 48000u);
  EXPECT_EQ(fake_->built()[0].params.channels, 2);
  ASSERT_TRUE(fake_->deliver(std::vector<float>{0.5f, -0.5f, 1.0f, -1.0f}));
  EXPECT_EQ(sent("audio-data"),
            (std::vector<std::string>{R"({"samples":[0.5,-0.5,1.0,-1.0],"sample_rate":48000,"channels":2})"}));

  auto stopped = recorder_stop(recorder_, wav_path("a.wav"), data_.path());
  ASSERT_TRUE(stopped.has_value()) << stopped.error();
  EXPECT_EQ(*stopped, wav_path("a.wav"));
  EXPECT_EQ(statuses(), (std::vector<std::string>{kRecording, kIdle}));
  EXPECT_EQ(fake_->live_streams(), 0);
  auto wav = parse_wav(read_bytes(wav_path("a.wav")));
  ASSERT_TRUE(wav.has_value());
  EXPECT_EQ(wav->channels, 2);
  EXPECT_EQ(wav->sample_rate, 48000u);
  EXPECT_EQ(wav->samples, (std::vector<std::int16_t>{16383, -16383, 32767, -32767}));
}

// A stop leaves the samples in place, so the second gives the same bytes. The cancel empties them
// but keeps the configuration, which is why the last error speaks of missing data.
TEST_F(RecorderTest, TwoStopsWriteTheSameRecordingAndCancelThenStopHasNothing) {
  ASSERT_TRUE(recorder_start(recorder_).has_value());
  ASSERT_TRUE(fake_->deliver(std::vector<float>{0.25f, 0.25f}));
  auto first = recorder_stop_to_bytes(recorder_);
  auto second = recorder_stop_to_bytes(recorder_);
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_EQ(*first, *second);
  EXPECT_EQ(first->size(), 44u + 2 * 2);
  recorder_cancel(recorder_);
  EXPECT_EQ(recorder_stop_to_bytes(recorder_).error(), "没有录制到音频数据");
}

// The two errors mark two states: config is empty until a start succeeds, and after that an empty
// sample buffer is what prevents the write.
TEST_F(RecorderTest, StopBeforeAnyStartHasNoConfigurationAndStopRightAfterStartHasNoData) {
  EXPECT_EQ(recorder_stop(recorder_, wav_path("a.wav"), data_.path()).error(), "没有录音配置");
  EXPECT_EQ(recorder_stop_to_bytes(recorder_).error(), "没有录音配置");
  ASSERT_TRUE(recorder_start(recorder_).has_value());
  const auto before = statuses().size();
  EXPECT_EQ(recorder_stop(recorder_, wav_path("a.wav"), data_.path()).error(), "没有录制到音频数据");
  EXPECT_FALSE(recorder_is_recording(recorder_));
  EXPECT_EQ(statuses().size(), before + 1);
  EXPECT_EQ(statuses().back(), kIdle);
  EXPECT_FALSE(std::filesystem::exists(wav_path("a.wav")));
}

// The stream keeps running during a pause, so deliver still succeeds for the 0.9 buffer, which
// must then reach neither the samples nor the pages: three buffers delivered, two audio-data
// events.
TEST_F(RecorderTest, PausedBuffersLeaveNoTraceInTheRecordingOrTheEvents) {
  ASSERT_TRUE(recorder_start(recorder_).has_value());
  ASSERT_TRUE(fake_->deliver(std::vector<float>{0.1f, 0.1f}));
  ASSERT_TRUE(recorder_pause(recorder_).has_value());
  EXPECT_TRUE(recorder_is_paused(recorder_));
  ASSERT_TRUE(fake_->deliver(std::vector<float>{0.9f, 0.9f}));
  ASSERT_TRUE(recorder_resume(recorder_).has_value());
  ASSERT_TRUE(fake_->deliver(std::vector<float>{0.2f, 0.2f}));
  EXPECT_EQ(recorder_.cells.samples->copy(), (std::vector<float>{0.1f, 0.1f, 0.2f, 0.2f}));
  EXPECT_EQ(sent("audio-data").size(), 2u);
  EXPECT_EQ(statuses(), (std::vector<std::string>{kRecording, kPaused, kRecording}));
}

// While recording, both calls succeed even when they change nothing, and the status is sent again,
// hence four events for a start, a resume and two pauses.
TEST_F(RecorderTest, PauseAndResumeRepeatWhileRecordingAndFailWhileIdle) {
  EXPECT_EQ(recorder_pause(recorder_).error(), "没有正在进行的录音");
  EXPECT_EQ(recorder_resume(recorder_).error(), "没有正在进行的录音");
  EXPECT_TRUE(statuses().empty());
  ASSERT_TRUE(recorder_start(recorder_).has_value());
  EXPECT_TRUE(recorder_resume(recorder_).has_value()) << "resume while not paused";
  EXPECT_TRUE(recorder_pause(recorder_).has_value());
  EXPECT_TRUE(recorder_pause(recorder_).has_value());
  EXPECT_EQ(statuses(), (std::vector<std::string>{kRecording, kRecording, kPaused, kPaused}));
}

// The second start finds a device with another rate, channel count and format. The old stream must
// be gone, its samples too, and no idle status may appear between the two recording ones.
TEST_F(RecorderTest, StartWhileRecordingEmptiesTheSamplesAndReplacesTheStreamOnce) {
  ASSERT_TRUE(recorder_start(recorder_).has_value());
  ASSERT_TRUE(fake_->deliver(std::vector<float>{0.1f, 0.1f}));
  fake_->set_input(mic, StreamConfig{16000, 1, SampleFormat::I16});
  ASSERT_TRUE(recorder_start(recorder_).has_value());
  EXPECT_EQ(fake_->live_streams(), 1);
  EXPECT_EQ(recorder_.cells.samples->size(), 0u);
  EXPECT_EQ(statuses(), (std::vector<std::string>{kRecording, kRecording}));
  // 16384 has to come back unchanged, so both conversions must share one scale: 16384 / 32768
  // would be 0.5, which the first test shows is written as 16383.
  ASSERT_TRUE(fake_->deliver(std::vector<std::int16_t>{16384}));
  auto bytes = recorder_stop_to_bytes(recorder_);
  ASSERT_TRUE(bytes.has_value());
  auto wav = parse_wav(*bytes);
  EXPECT_EQ(wav->sample_rate, 16000u);
  EXPECT_EQ(wav->channels, 1);
  EXPECT_EQ(wav->samples, (std::vector<std::int16_t>{16384}));
}

struct FailedStart {
  const char* name;
  std::function<void(FakeCapture&)> arrange;
  std::string error;
};

// Each row of the table below runs through both tests, once against an idle recorder that holds
// samples and once against a running one.
class RecorderFailedStart : public RecorderTest, public testing::WithParamInterface<FailedStart> {};

// A failed start leaves an idle recorder idle (not recording, as it was):
// no status event, the rate and channels of the samples it still holds.
TEST_P(RecorderFailedStart, ChangesNothing) {
  // The first recording is 22050 Hz mono, while the rows that spell out a configuration use 44100
  // Hz stereo, so a rate or channel count taken over from a failed start would show in the WAV.
  fake_->set_input(mic, StreamConfig{22050, 1, SampleFormat::F32});
  ASSERT_TRUE(recorder_start(recorder_).has_value());
  ASSERT_TRUE(fake_->deliver(std::vector<float>{0.5f}));
  ASSERT_TRUE(recorder_stop_to_bytes(recorder_).has_value());
  const auto events = shell_->events().size();

  GetParam().arrange(*fake_);
  auto started = recorder_start(recorder_);
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error(), GetParam().error);
  EXPECT_FALSE(recorder_is_recording(recorder_));
  EXPECT_FALSE(recorder_is_paused(recorder_));
  EXPECT_EQ(shell_->events().size(), events) << "no status event";
  EXPECT_EQ(fake_->live_streams(), 0);
  auto bytes = recorder_stop_to_bytes(recorder_);
  ASSERT_TRUE(bytes.has_value()) << "the earlier recording is still held";
  EXPECT_EQ(parse_wav(*bytes)->sample_rate, 22050u);
  EXPECT_EQ(parse_wav(*bytes)->channels, 1);
}

// The same failures while a recording runs: it goes on with its samples.
TEST_P(RecorderFailedStart, LeavesARunningRecordingRunning) {
  ASSERT_TRUE(recorder_start(recorder_).has_value());
  ASSERT_TRUE(fake_->deliver(std::vector<float>{0.5f, 0.5f}));
  GetParam().arrange(*fake_);
  ASSERT_FALSE(recorder_start(recorder_).has_value());
  EXPECT_TRUE(recorder_is_recording(recorder_));
  // The buffer is float because the first stream, opened as F32, must still be the one that
  // receives it, whatever format `arrange` has set since.
  ASSERT_TRUE(fake_->deliver(std::vector<float>{0.25f, 0.25f}));
  EXPECT_EQ(recorder_.cells.samples->copy(), (std::vector<float>{0.5f, 0.5f, 0.25f, 0.25f}));
  EXPECT_EQ(recorder_.config->sample_rate, 48000u);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, RecorderFailedStart,
    testing::Values(
        FailedStart{"no_device", [](FakeCapture& f) { f.set_input(std::nullopt, StreamConfig{}); },
                    "没有找到默认输入设备"},
        FailedStart{"no_configuration",
                    [](FakeCapture& f) { f.set_input(mic, std::unexpected(std::string("device busy"))); },
                    "获取配置失败: device busy"},
        FailedStart{"unsupported_format",
                    [](FakeCapture& f) { f.set_input(mic, StreamConfig{44100, 2, SampleFormat::I32}); },
                    "不支持的采样格式"},
        FailedStart{"stream_not_built",
                    [](FakeCapture& f) {
                      f.set_input(mic, StreamConfig{44100, 2, SampleFormat::I16});
                      f.fail_build("No such entity");
                    },
                    "创建流失败: No such entity"},
        FailedStart{"stream_not_started",
                    [](FakeCapture& f) {
                      // The latest failure of the table: the new stream already exists when play
                      // refuses, so a running recording must not have been released yet.
                      f.set_input(mic, StreamConfig{44100, 2, SampleFormat::I16});
                      f.fail_play("Access denied");
                    },
                    "启动录音失败: Access denied"}),
    [](const auto& info) { return std::string(info.param.name); });

// The first stop ends the recording; the later ones work on the samples it kept, and the one with
// a good path must still find both.
TEST_F(RecorderTest, StopsWriteOnlyInsideTheAudioFolderAndKeepTheSamplesForAnotherTry) {
  ASSERT_TRUE(recorder_start(recorder_).has_value());
  ASSERT_TRUE(fake_->deliver(std::vector<float>{0.5f, 0.5f}));
  // In turn: outside the data folder, in it but beside the audio folder, a path that begins with
  // the audio folder but climbs out through "..", a relative path, and the audio folder itself.
  for (const std::string& bad : {std::string("/tmp/outside.wav"), (data_ / "a.wav").string(),
                                (data_ / "audio" / ".." / "a.wav").string(), std::string("audio/a.wav"),
                                (data_ / "audio").string()}) {
    auto stopped = recorder_stop(recorder_, bad, data_.path());
    ASSERT_FALSE(stopped.has_value()) << bad;
    EXPECT_EQ(stopped.error(), "创建文件失败: Invalid AppData audio path: " + bad);
  }
  EXPECT_FALSE(std::filesystem::exists(data_ / "a.wav"));
  EXPECT_FALSE(recorder_is_recording(recorder_));
  auto stopped = recorder_stop(recorder_, wav_path("good.wav"), data_.path());
  ASSERT_TRUE(stopped.has_value()) << stopped.error();
  EXPECT_EQ(parse_wav(read_bytes(wav_path("good.wav")))->samples.size(), 2u);
}

// Links in the audio folder, planted or not, and what a stop through them
// may touch: never a file outside the audio folder.
struct LinkCase {
  const char* name;
  // Makes links under `audio` (the audio folder) to `outside`, a folder
  // beside the data folder that holds "precious.txt".
  void (*plant)(const std::filesystem::path& audio, const std::filesystem::path& outside);
  // The file the stop is given, below the audio folder.
  const char* target;
  // Where the WAV lands, below the audio folder; none: the stop is refused
  // with the audio path rule's text.
  std::optional<const char*> written;
};

// Used by GoogleTest to name the case in a failure message; it is found by argument-dependent
// lookup, so it must stay in LinkCase's namespace.
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class RecorderStopThroughLinks : public RecorderTest, public testing::WithParamInterface<LinkCase> {
 protected:
  RecorderStopThroughLinks() { testing_support::write_text(outside_ / "precious.txt", "precious"); }
  testing_support::TempDir outside_;
};

TEST_P(RecorderStopThroughLinks, WriteNothingOutsideTheAudioFolder) {
  const auto& c = GetParam();
  c.plant(data_ / "audio", outside_.path());
  ASSERT_TRUE(recorder_start(recorder_).has_value());
  ASSERT_TRUE(fake_->deliver(std::vector<float>{0.5f, -0.5f}));
  const std::string target = wav_path(c.target);
  auto stopped = recorder_stop(recorder_, target, data_.path());
  if (c.written) {
    ASSERT_TRUE(stopped.has_value()) << stopped.error();
    // Reads from where the file should really lie, which in the alias case differs from the path
    // given: alias/r.wav is looked for at real/r.wav.
    const auto wav = parse_wav(read_bytes(data_ / "audio" / *c.written));
    ASSERT_TRUE(wav.has_value());
    EXPECT_EQ(wav->samples.size(), 2u);
  } else {
    ASSERT_FALSE(stopped.has_value());
    EXPECT_EQ(stopped.error(), "创建文件失败: Invalid AppData audio path: " + target);
  }
  // Names and content are both needed: a file created through a link shows up in the list, while
  // an overwritten precious.txt shows only in its text.
  std::vector<std::string> outside_names;
  for (const auto& entry : std::filesystem::directory_iterator(outside_.path()))
    outside_names.push_back(entry.path().filename());
  EXPECT_EQ(outside_names, std::vector<std::string>{"precious.txt"});
  EXPECT_EQ(testing_support::read_text(outside_ / "precious.txt"), "precious");
}

INSTANTIATE_TEST_SUITE_P(
    Links, RecorderStopThroughLinks,
    testing::Values(
        LinkCase{"a_linked_folder_leading_out",
                 [](const auto& audio, const auto& outside) {
                   std::filesystem::create_directory_symlink(outside, audio / "linked");
                 },
                 "linked/r.wav", std::nullopt},
        LinkCase{"a_relative_link_leading_out",
                 [](const auto& audio, const auto& outside) {
                   std::filesystem::create_directory_symlink(std::filesystem::relative(outside, audio), audio / "up");
                 },
                 "up/r.wav", std::nullopt},
        LinkCase{"a_planted_temporary_link_to_a_file",
                 [](const auto& audio, const auto& outside) {
                   // The link sits on the target's name plus .tmp; a writer that opened that name
                   // through the link would overwrite precious.txt.
                   std::filesystem::create_symlink(outside / "precious.txt", audio / "r.wav.tmp");
                 },
                 "r.wav", "r.wav"},
        LinkCase{"a_planted_temporary_link_to_no_file",
                 [](const auto& audio, const auto& outside) {
                   // The link leads to a name that does not exist, so following it would create
                   // new.wav outside; the list of names catches that.
                   std::filesystem::create_symlink(outside / "new.wav", audio / "r.wav.tmp");
                 },
                 "r.wav", "r.wav"},
        LinkCase{"the_target_a_link_to_a_file_outside",
                 [](const auto& audio, const auto& outside) {
                   // Success with precious.txt intact means the link itself is replaced by the
                   // WAV, not written through.
                   std::filesystem::create_symlink(outside / "precious.txt", audio / "r.wav");
                 },
                 "r.wav", "r.wav"},
        LinkCase{"a_linked_folder_that_stays_inside",
                 [](const auto& audio, const auto&) {
                   std::filesystem::create_directory(audio / "real");
                   std::filesystem::create_directory_symlink("real", audio / "alias");
                 },
                 "alias/r.wav", "real/r.wav"}),
    [](const auto& info) { return std::string(info.param.name); });

// Four samples of two bytes follow a 68-byte header, 24 bytes longer than the plain one because
// the fmt chunk grows from 16 to 40. The mask 0x0F has one bit set for each of the four channels.
TEST_F(RecorderTest, AFourChannelDeviceGivesTheExtensibleHeader) {
  fake_->set_input(mic, StreamConfig{48000, 4, SampleFormat::F32});
  ASSERT_TRUE(recorder_start(recorder_).has_value());
  ASSERT_TRUE(fake_->deliver(std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
  auto bytes = recorder_stop_to_bytes(recorder_);
  ASSERT_TRUE(bytes.has_value());
  ASSERT_EQ(bytes->size(), 68u + 8);
  EXPECT_EQ(parse_wav(*bytes)->channel_mask, 0x0Fu);
}

// With a null handle the recorder must work as usual, while neither status nor audio-data events
// appear.
TEST_F(RecorderTest, WithoutAnApplicationHandleNothingIsSent) {
  recorder_.app = nullptr;
  recorder_cancel(recorder_);
  EXPECT_EQ(recorder_stop_to_bytes(recorder_).error(), "没有录音配置");
  ASSERT_TRUE(recorder_start(recorder_).has_value());
  ASSERT_TRUE(fake_->deliver(std::vector<float>{0.5f, 0.5f}));
  ASSERT_TRUE(recorder_stop_to_bytes(recorder_).has_value());
  EXPECT_TRUE(shell_->events().empty());
}

TEST_F(RecorderTest, CancelDropsTheSamplesAndKeepsTheConfiguration) {
  ASSERT_TRUE(recorder_start(recorder_).has_value());
  ASSERT_TRUE(fake_->deliver(std::vector<float>{0.5f, 0.5f}));
  recorder_cancel(recorder_);
  EXPECT_FALSE(recorder_is_recording(recorder_));
  EXPECT_EQ(recorder_.cells.samples->size(), 0u);
  EXPECT_EQ(fake_->live_streams(), 0);
  ASSERT_TRUE(recorder_.config.has_value());
  EXPECT_EQ(statuses().back(), kIdle);
}

// A device that exists but cannot be read separates the two questions: the check fails with the
// reason, while the hardware counts as present. built() staying empty shows that no stream was
// made for either.
TEST(MicrophoneCheck, AnswersFromTheDefaultInputDeviceWithoutOpeningIt) {
  FakeCapture fake;
  EXPECT_EQ(recorder_check_microphone(fake).error(), "没有找到麦克风设备");
  EXPECT_FALSE(microphone_hardware_present(fake));
  fake.set_input(mic, std::unexpected(std::string("Access denied")));
  EXPECT_EQ(recorder_check_microphone(fake).error(), "无法访问麦克风: Access denied");
  EXPECT_TRUE(microphone_hardware_present(fake));
  fake.set_input(mic, StreamConfig{48000, 1, SampleFormat::F32});
  EXPECT_EQ(recorder_check_microphone(fake), true);
  EXPECT_TRUE(fake.built().empty());
}

// The fatal error unwinds to the program's entry point, which ends the
// process (base/fatal.h).
TEST(RecorderStreamOwner, ReleasingAStreamOnAnotherThreadIsFatal) {
  auto fake = std::make_shared<FakeCapture>();
  fake->set_input(mic, StreamConfig{48000, 1, SampleFormat::F32});
  AudioRecorder recorder = audio_recorder_new(fake);
  // OpenStream notes the thread that creates it, here one that has ended by the time of the
  // cancel. The test's own thread was alive beside it, so the two ids cannot be equal.
  std::thread([&] { ASSERT_TRUE(recorder_start(recorder).has_value()); }).join();
  EXPECT_THROW(recorder_cancel(recorder), base::FatalError);
}

}  // namespace
}  // namespace tavro::audio
