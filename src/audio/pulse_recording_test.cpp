// Both recorders on a private PulseAudio server whose devices keep their
// samples in formats that no capture callback takes (24- and 32-bit
// integers): the server converts for the stream, so each recording is
// written as a WAV file that the tools read, holding what was heard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "audio/recorder.h"
#include "audio/system_recorder.h"
#include "audio/testing/wav_probe.h"
#include "platform/audio/pulse_capture.h"
#include "tests/support/eventually.h"
#include "tests/support/pulse_server.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace tavro::audio {
namespace {

using testing_support::PulseServer;
using testing_support::TempDir;

enum class Recorder { microphone, system };

// The rate and channel count are what the written file must show; they have to agree with the
// values inside the devices script.
struct DeviceCase {
  const char* name;
  Recorder recorder;
  // Server script lines: a default source "mic" or a default sink "speakers".
  std::string devices;
  std::uint32_t sample_rate;
  std::uint16_t channels;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of the struct's
// bytes.
void PrintTo(const DeviceCase& c, std::ostream* os) { *os << c.name; }

// A 440 Hz sine remapped into a source that keeps `format` samples.
std::string sine_microphone(const std::string& format, int rate, int channels) {
  // A remap needs one master channel for each of its own. The tone has a single channel, so a
  // stereo source lists "mono" twice and both sides carry the same sine.
  std::string map = channels == 1 ? "mono" : "front-left,front-right";
  std::string master_map = channels == 1 ? "mono" : "mono,mono";
  // The order of the lines matters: the remap names "tone" as its master, so that source is loaded
  // first, and "mic" must exist before it can become the default.
  return "load-module module-sine-source source_name=tone rate=" + std::to_string(rate) +
         " frequency=440\n"
         "load-module module-remap-source source_name=mic master=tone format=" +
         format + " rate=" + std::to_string(rate) + " channels=" + std::to_string(channels) +
         " channel_map=" + map + " master_channel_map=" + master_map +
         "\n"
         "set-default-source mic\n";
}

// A null sink plays into nothing, so no sound hardware is needed; PulseAudio gives every sink a
// monitor source from which its sound can be captured.
std::string null_speakers(const std::string& format, int rate, int channels) {
  return "load-module module-null-sink sink_name=speakers format=" + format + " rate=" + std::to_string(rate) +
         " channels=" + std::to_string(channels) + "\nset-default-sink speakers\n";
}

class PulseRecording : public testing::TestWithParam<DeviceCase> {
 protected:
  // The test records into this folder, below the path that stop() passes as the application's data
  // folder.
  PulseRecording() { std::filesystem::create_directories(data_ / "audio"); }
  // Each capture thread ends before the server goes.
  ~PulseRecording() override {
    // Both recorders are cancelled, whichever one the case started, also when an assertion ended
    // the test early.
    recorder_cancel(microphone_);
    system_recorder_cancel(system_);
  }

  std::expected<void, std::string> start() {
    return GetParam().recorder == Recorder::microphone ? recorder_start(microphone_) : system_recorder_start(system_);
  }
  const RecorderCells& cells() const {
    return GetParam().recorder == Recorder::microphone ? microphone_.cells : system_.cells;
  }
  std::expected<std::string, std::string> stop(const std::string& path) {
    return GetParam().recorder == Recorder::microphone ? recorder_stop(microphone_, path, data_.path())
                                                       : system_recorder_stop(system_, path, data_.path());
  }
  // Silence arrives as samples near zero, so a count of samples would prove little; 0.3 is well
  // above that and within reach of the tone.
  bool heard_something_loud() const {
    const auto samples = cells().samples->copy();
    return std::ranges::any_of(samples, [](float s) { return std::abs(s) > 0.3f; });
  }

  // Members are built in this order and destroyed in reverse: capture_ needs the server's address,
  // and the recorders need capture_. Moving the server further down would break both ends.
  PulseServer server_{GetParam().devices};
  TempDir data_;
  std::shared_ptr<platform::audio::PulseCapture> capture_ =
      std::make_shared<platform::audio::PulseCapture>(server_.address());
  AudioRecorder microphone_ = audio_recorder_new(capture_);
  SystemAudioRecorder system_ = system_audio_recorder_new(capture_);
};

// Starts a recording, waits until the tone is heard, stops, and checks the file twice: soxi judges
// the header, and parse_wav gives the samples for the level.
TEST_P(PulseRecording, RecordsTheDeviceIntoAWavThatSoxiReads) {
  const auto& c = GetParam();
  ASSERT_TRUE(server_.ok()) << server_.log();
  auto started = start();
  ASSERT_TRUE(started.has_value()) << started.error();

  // Declared outside the block so that the player's handle lasts until the recording has been
  // stopped.
  std::unique_ptr<testing_support::BackgroundCommand> player;
  // Only the sink needs a player, since the microphone's sine source sounds by itself. The file
  // has the sink's own rate and channels, and its 30 seconds leave time for the wait below.
  if (c.recorder == Recorder::system) {
    const auto tone = data_ / "tone.wav";
    ASSERT_EQ(testing_support::run_command({"sox", "-n", "-r", std::to_string(c.sample_rate), "-c",
                                            std::to_string(c.channels), tone.string(), "synth", "30", "sine", "440"}),
              0);
    player = server_.start({"paplay", "--latency-msec=20", tone.string()});
  }
  // Waits for the sound itself instead of a fixed time, so a slow server delays the test but does
  // not leave the file silent.
  ASSERT_TRUE(testing_support::eventually([&] { return heard_something_loud(); })) << "the tone reaches the recorder";

  const auto path = (data_ / "audio" / "recording.wav").string();
  auto stopped = stop(path);
  ASSERT_TRUE(stopped.has_value()) << stopped.error();
  auto view = testing_support::soxi_view(path);
  ASSERT_TRUE(view.has_value()) << "soxi reads the file";
  EXPECT_EQ(view->sample_rate, c.sample_rate);
  EXPECT_EQ(view->channels, c.channels);
  EXPECT_GT(view->duration_seconds, 0.0);
  auto wav = testing_support::parse_wav(testing_support::read_bytes(path));
  ASSERT_TRUE(wav.has_value());
  // std::abs works on int here, so -32768 becomes 32768 without overflow. The limit of 10000 is
  // about 0.305 of full scale (32767), close to the 0.3 that ended the wait.
  const auto loudest = std::ranges::max(wav->samples, {}, [](std::int16_t s) { return std::abs(s); });
  EXPECT_GT(std::abs(loudest), 10000) << "the tone is in the file, at its level";
}

// Each rate and channel count stands twice, once for the server script and once for the expected
// file; change both together.
INSTANTIATE_TEST_SUITE_P(
    NonFloatDevices, PulseRecording,
    testing::Values(DeviceCase{"system_s32le_sink", Recorder::system, null_speakers("s32le", 48000, 2), 48000, 2},
                    DeviceCase{"system_s24le_sink", Recorder::system, null_speakers("s24le", 44100, 1), 44100, 1},
                    DeviceCase{"microphone_s24le_source", Recorder::microphone, sine_microphone("s24le", 48000, 2),
                               48000, 2},
                    DeviceCase{"microphone_s32le_source", Recorder::microphone, sine_microphone("s32le", 16000, 1),
                               16000, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavro::audio
