/*
 * Drives the recorder through its free functions against a fake capture layer, which hands over
 * samples when a test says so, and a clock that moves just when a test moves it. Most checks read
 * the result of a stop to bytes, parsed back into samples, or the status events that the test
 * shell collected. The silence cases share one body and differ in how time and pauses pass between
 * start and stop. The failed starts run through two bodies, one on a stopped recorder and one on a
 * running one. The fixture's default output, 48000 Hz stereo float, underlies the frame counts.
 */
#include "audio/system_recorder.h"

#include <gtest/gtest.h>

#include "audio/testing/wav_probe.h"
#include "platform/audio/fake_capture.h"
#include "shell/test_shell.h"
#include "tests/support/temp_dir.h"

namespace tavro::audio {
namespace {

using namespace std::chrono_literals;
using platform::audio::Device;
using platform::audio::FakeCapture;
using platform::audio::SampleFormat;
using platform::audio::StreamConfig;
using testing_support::parse_wav;

// Compared with the payload as text, so the order of the keys and the missing spaces count too.
constexpr const char* kIdle = R"({"isPaused":false,"isRecording":false})";
constexpr const char* kRecording = R"({"isPaused":false,"isRecording":true})";

const Device speakers{"speakers.monitor", "Speakers"};

// The order of the fields matters: recorder_ is initialised last because its initialiser hands
// over fake_, and its clock reads now_ through this at each call. It is also destroyed first,
// while the shell that its raw app pointer names still exists.
class SystemRecorderTest : public testing::Test {
 protected:
  SystemRecorderTest() {
    auto built = shell::TestShell::build(shell::Builder{}, shell::Context{}, shell::ShellPaths{});
    shell_ = std::move(*built);
    fake_->set_output(speakers, StreamConfig{48000, 2, SampleFormat::F32});
    recorder_.app = shell_.get();
  }

  // The shell also collects the "system-audio-data" events, so these are filtered out to leave the
  // sequence of status changes.
  std::vector<std::string> statuses() const {
    std::vector<std::string> out;
    for (const auto& e : shell_->events())
      if (e.event == "system-recording-status-changed") out.push_back(e.payload_json);
    return out;
  }
  // The samples of the WAV that a stop to bytes gives.
  std::vector<std::int16_t> stopped_samples() {
    // A failure is recorded with EXPECT and answered with an empty vector, because ASSERT can't be
    // used in a function that returns a value. The caller's own comparison then runs on no
    // samples.
    auto bytes = system_recorder_stop_to_bytes(recorder_);
    EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : bytes.error());
    if (!bytes) return {};
    auto wav = parse_wav(*bytes);
    EXPECT_TRUE(wav.has_value());
    return wav ? wav->samples : std::vector<std::int16_t>{};
  }

  std::unique_ptr<shell::TestShell> shell_;
  std::shared_ptr<FakeCapture> fake_ = std::make_shared<FakeCapture>();
  std::chrono::steady_clock::time_point now_{std::chrono::seconds(1000)};
  SystemAudioRecorder recorder_ = system_audio_recorder_new(fake_, [this] { return now_; });
};

TEST_F(SystemRecorderTest, ANewRecorderHasTheDefaultRateAndChannels) {
  const auto fresh = system_audio_recorder_new(fake_);
  EXPECT_EQ(fresh.sample_rate, 48000u);
  EXPECT_EQ(fresh.channels, 2);
  EXPECT_FALSE(fresh.started_at.has_value());
}

TEST_F(SystemRecorderTest, CapturedSamplesAreWrittenWithTheOutputsRateAndChannels) {
  // Differs from the recorder's defaults in rate, channels and sample format, so the checks below
  // can't pass on values left from before the start. It must come before the start, which is when
  // the device is read.
  fake_->set_output(speakers, StreamConfig{44100, 1, SampleFormat::I16});
  ASSERT_TRUE(system_recorder_start(recorder_).has_value());
  EXPECT_EQ(fake_->built().at(0).device.id, "speakers.monitor");
  ASSERT_TRUE(fake_->deliver(std::vector<std::int16_t>{1000, -1000}));
  const auto events = shell_->events();
  // One status event from the start, then one data event from the delivery.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].event, "system-audio-data");
  auto bytes = system_recorder_stop_to_bytes(recorder_);
  ASSERT_TRUE(bytes.has_value());
  auto wav = parse_wav(*bytes);
  EXPECT_EQ(wav->sample_rate, 44100u);
  EXPECT_EQ(wav->channels, 1);
  EXPECT_EQ(wav->samples, (std::vector<std::int16_t>{1000, -1000}));
  EXPECT_EQ(statuses(), (std::vector<std::string>{kRecording, kIdle}));
  // A captured recording can be written again.
  EXPECT_EQ(stopped_samples(), (std::vector<std::int16_t>{1000, -1000}));
}

// The frames are per channel, so the stereo WAV holds twice as many samples. The function takes
// the base fixture because the class with the helpers is declared further down; the cases cast
// back to it, which is valid as the parameterised test runs on that class.
struct SilenceCase {
  const char* name;
  std::function<void(SystemRecorderTest&)> between;  // after the start, before the stop
  std::size_t frames;
};

// The helpers are public because the lambdas in the case table call them from outside the class,
// where the fixture's protected members can't be reached.
class SystemRecorderSilence : public SystemRecorderTest, public testing::WithParamInterface<SilenceCase> {
 public:
  void advance(std::chrono::nanoseconds d) { now_ += d; }
  // A failed ASSERT here leaves just this helper; it marks the test as failed, but the test's body
  // goes on.
  void pause() { ASSERT_TRUE(system_recorder_pause(recorder_).has_value()); }
  void resume() { ASSERT_TRUE(system_recorder_resume(recorder_).has_value()); }
};

// Nothing was delivered: the WAV holds silence of the time recorded, at
// least one frame, per channel.
TEST_P(SystemRecorderSilence, StandsInForARecordingInWhichNothingWasDelivered) {
  ASSERT_TRUE(system_recorder_start(recorder_).has_value());
  GetParam().between(*this);
  const auto samples = stopped_samples();
  EXPECT_EQ(samples.size(), GetParam().frames * 2);
  EXPECT_EQ(std::count(samples.begin(), samples.end(), 0), static_cast<std::ptrdiff_t>(samples.size()));
  EXPECT_EQ(system_recorder_stop_to_bytes(recorder_).error(), "没有录制到音频数据") << "silence is written once";
}

// At 48000 Hz, 2.5 s give 120000 frames, and 30 us give 1.44, rounded up to 2. With no time passed
// the product is 0, and the minimum of one frame applies.
INSTANTIATE_TEST_SUITE_P(
    Times, SystemRecorderSilence,
    testing::Values(
        SilenceCase{"two_and_a_half_seconds", [](auto& t) { static_cast<SystemRecorderSilence&>(t).advance(2500ms); },
                    120000},
        SilenceCase{"a_fraction_of_a_frame_rounds_up",
                    [](auto& t) { static_cast<SystemRecorderSilence&>(t).advance(30us); }, 2},
        SilenceCase{"stopped_at_once", [](auto&) {}, 1},
        SilenceCase{"stopped_while_paused",
                    [](auto& t) {
                      // The pause is still open at the stop, so its 5 s must be left out without a
                      // resume having closed it: 1 s active, 48000 frames.
                      auto& s = static_cast<SystemRecorderSilence&>(t);
                      s.advance(1s);
                      s.pause();
                      s.advance(5s);
                    },
                    48000},
        SilenceCase{"resumed_before_the_stop",
                    [](auto& t) {
                      // Active time on both sides of a closed pause is added up: 1 s + 2 s of the
                      // 8 s that passed.
                      auto& s = static_cast<SystemRecorderSilence&>(t);
                      s.advance(1s);
                      s.pause();
                      s.advance(5s);
                      s.resume();
                      s.advance(2s);
                    },
                    3 * 48000},
        SilenceCase{"a_second_pause_keeps_the_first_ones_start",
                    [](auto& t) {
                      // The pause runs from 1 s to 5 s, so 4 of the 6 s drop out and 2 s remain.
                      // Had the second call moved the pause's start to 3 s, 4 s would count as
                      // active and the WAV would hold 192000 frames.
                      auto& s = static_cast<SystemRecorderSilence&>(t);
                      s.advance(1s);
                      s.pause();
                      s.advance(2s);
                      s.pause();
                      s.advance(2s);
                      s.resume();
                      s.advance(1s);
                    },
                    2 * 48000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SystemRecorderTest, WhatWasCapturedIsWrittenAloneWithoutFillingGaps) {
  ASSERT_TRUE(system_recorder_start(recorder_).has_value());
  // These 10 s would be 480000 frames of silence if nothing came; a single delivered frame is
  // enough for the clock to play no part.
  now_ += 10s;
  ASSERT_TRUE(fake_->deliver(std::vector<float>{0.5f, 0.5f}));
  EXPECT_EQ(stopped_samples().size(), 2u);
}

TEST_F(SystemRecorderTest, StopWithoutAStartHasNoData) {
  EXPECT_EQ(system_recorder_stop_to_bytes(recorder_).error(), "没有录制到音频数据");
  testing_support::TempDir data;
  EXPECT_EQ(system_recorder_stop(recorder_, (data / "audio" / "a.wav").string(), data.path()).error(),
            "没有录制到音频数据");
}

TEST_F(SystemRecorderTest, StopWritesTheFileInsideTheAudioFolder) {
  testing_support::TempDir data;
  std::filesystem::create_directories(data / "audio");
  ASSERT_TRUE(system_recorder_start(recorder_).has_value());
  now_ += 1s;
  // Inside the data folder but beside "audio", so being under the data folder alone is not enough.
  const std::string outside = (data / "s.wav").string();
  EXPECT_EQ(system_recorder_stop(recorder_, outside, data.path()).error(),
            "创建文件失败: Invalid AppData audio path: " + outside);
  EXPECT_FALSE(std::filesystem::exists(outside));
  // The times went with that stop: a second one has nothing to write.
  EXPECT_EQ(system_recorder_stop(recorder_, (data / "audio" / "s.wav").string(), data.path()).error(),
            "没有录制到音频数据");
  ASSERT_TRUE(system_recorder_start(recorder_).has_value());
  ASSERT_TRUE(fake_->deliver(std::vector<float>{0.5f, -0.5f}));
  // Nor through a folder in it that links out of it; the samples stay.
  testing_support::TempDir elsewhere;
  // The path's text lies inside "audio"; it takes resolving the link to see that it leads out. The
  // stop after this one still finds the two samples, unlike the silence above, which was lost with
  // its failed stop.
  std::filesystem::create_directory_symlink(elsewhere.path(), data / "audio" / "linked");
  const std::string linked = (data / "audio" / "linked" / "s.wav").string();
  EXPECT_EQ(system_recorder_stop(recorder_, linked, data.path()).error(),
            "创建文件失败: Invalid AppData audio path: " + linked);
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
  auto written = system_recorder_stop(recorder_, (data / "audio" / "s.wav").string(), data.path());
  ASSERT_TRUE(written.has_value()) << written.error();
  EXPECT_EQ(parse_wav(testing_support::read_bytes(data / "audio" / "s.wav"))->samples.size(), 2u);
}

// arrange changes the fake just before the start that is to fail; error is the whole text
// expected, prefix included.
struct FailedSystemStart {
  const char* name;
  std::function<void(FakeCapture&)> arrange;
  std::string error;
};

class SystemRecorderFailedStart : public SystemRecorderTest,
                                  public testing::WithParamInterface<FailedSystemStart> {};

// The first recording leaves a sample behind and a rate and channel count unlike the defaults. The
// failed start must wipe the former and keep the latter, even where the arranged device offers
// 48000 Hz stereo.
TEST_P(SystemRecorderFailedStart, ResetsAnIdleRecorderAndSaysSo) {
  fake_->set_output(speakers, StreamConfig{32000, 1, SampleFormat::F32});
  ASSERT_TRUE(system_recorder_start(recorder_).has_value());
  ASSERT_TRUE(fake_->deliver(std::vector<float>{0.5f}));
  ASSERT_TRUE(system_recorder_stop_to_bytes(recorder_).has_value());

  GetParam().arrange(*fake_);
  auto started = system_recorder_start(recorder_);
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error(), GetParam().error);
  EXPECT_EQ(statuses().back(), kIdle);
  EXPECT_FALSE(system_recorder_is_recording(recorder_));
  EXPECT_FALSE(recorder_.started_at.has_value());
  EXPECT_EQ(recorder_.cells.samples->size(), 0u);
  EXPECT_EQ(recorder_.sample_rate, 32000u) << "rate and channels of the last start that succeeded";
  EXPECT_EQ(recorder_.channels, 1);
  EXPECT_EQ(system_recorder_stop_to_bytes(recorder_).error(), "没有录制到音频数据");
}

// A failed start never ends or wipes a recording that runs.
TEST_P(SystemRecorderFailedStart, LeavesARunningRecordingUntouched) {
  ASSERT_TRUE(system_recorder_start(recorder_).has_value());
  ASSERT_TRUE(fake_->deliver(std::vector<float>{0.5f, 0.5f}));
  const auto started_at = recorder_.started_at;
  GetParam().arrange(*fake_);
  ASSERT_FALSE(system_recorder_start(recorder_).has_value());
  EXPECT_TRUE(system_recorder_is_recording(recorder_));
  EXPECT_EQ(recorder_.started_at, started_at);
  ASSERT_TRUE(fake_->deliver(std::vector<float>{0.25f, 0.25f}));
  // Samples from before and after the failed start are both there, in order. The values fit a
  // scale of 32767 with the fraction dropped: 0.5 gives 16383.5, so 16383, and 0.25 gives 8191.75,
  // so 8191.
  EXPECT_EQ(stopped_samples(), (std::vector<std::int16_t>{16383, 16383, 8191, 8191}));
}

std::vector<FailedSystemStart> failed_system_starts() {
  std::vector<FailedSystemStart> cases{
      {"no_output_device", [](FakeCapture& f) { f.set_output(std::nullopt, StreamConfig{}); }, "没有找到默认输出设备"},
      {"no_configuration",
       [](FakeCapture& f) { f.set_output(speakers, std::unexpected(std::string("Connection refused"))); },
       "获取输出设备配置失败: Connection refused"},
      {"stream_not_built",
       [](FakeCapture& f) {
         // A supported configuration, so that the start gets as far as building the stream and
         // fails there.
         f.set_output(speakers, StreamConfig{48000, 2, SampleFormat::F32});
         f.fail_build("No such entity");
       },
       "创建流失败: No such entity"},
      {"stream_not_started",
       [](FakeCapture& f) {
         f.set_output(speakers, StreamConfig{48000, 2, SampleFormat::F32});
         f.fail_play("Timeout");
       },
       "启动系统音频录制失败: Timeout"},
  };
  for (auto [format, name] : std::vector<std::pair<SampleFormat, const char*>>{
           {SampleFormat::I8, "I8"}, {SampleFormat::I24, "I24"}, {SampleFormat::I32, "I32"}, {SampleFormat::I64, "I64"},
           {SampleFormat::U8, "U8"}, {SampleFormat::U32, "U32"}, {SampleFormat::U64, "U64"}, {SampleFormat::F64, "F64"}}) {
    // The format is captured by value because the lambda runs long after the loop has ended. The
    // name can stay a bare pointer, as it points to a string literal.
    cases.push_back({name, [format](FakeCapture& f) { f.set_output(speakers, StreamConfig{48000, 2, format}); },
                     std::string("不支持的采样格式: ") + name});
  }
  return cases;
}

// GoogleTest needs these names to be unique and made of letters, digits and underscores, so a new
// case must keep to that.
INSTANTIATE_TEST_SUITE_P(Failures, SystemRecorderFailedStart, testing::ValuesIn(failed_system_starts()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SystemRecorderTest, PauseAndResumeNeedARecording) {
  EXPECT_EQ(system_recorder_pause(recorder_).error(), "没有正在进行的录音");
  EXPECT_EQ(system_recorder_resume(recorder_).error(), "没有正在进行的录音");
  ASSERT_TRUE(system_recorder_start(recorder_).has_value());
  ASSERT_TRUE(system_recorder_pause(recorder_).has_value());
  EXPECT_TRUE(system_recorder_is_paused(recorder_));
  // The delivery itself succeeds while paused; the samples are dropped, not kept for the resume.
  ASSERT_TRUE(fake_->deliver(std::vector<float>{0.5f, 0.5f}));
  EXPECT_EQ(recorder_.cells.samples->size(), 0u);
  // Cancelled while paused, so that both the start time and the open pause have to be cleared.
  system_recorder_cancel(recorder_);
  EXPECT_FALSE(system_recorder_is_paused(recorder_));
  EXPECT_FALSE(recorder_.started_at.has_value());
  EXPECT_FALSE(recorder_.paused_at.has_value());
  EXPECT_EQ(statuses().back(), kIdle);
}

}  // namespace
}  // namespace tavro::audio
