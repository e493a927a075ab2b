/*
 * Checks PulseCapture against PulseAudio servers whose devices each test sets up with a script of
 * module commands. A test starts its PulseServer, points a PulseCapture at the server's address,
 * asks for a default device and its configuration, and, where samples matter, builds a stream on
 * that device and plays it. The stream's callback writes what it gets into a Seen, which the
 * test's own thread polls through eventually(). The tests declare the Seen before the stream whose
 * callback refers to it, so the stream is destroyed first.
 */
#include "platform/audio/pulse_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/testing/pulse_server.h"
#include "platform/testing/temp_dir.h"

namespace tavro::platform::audio {
namespace {

using namespace std::chrono_literals;
using platform::testing::PulseServer;

// A raw 32-bit float tone of `seconds` at `rate` Hz and `channels`, for
// "paplay --raw".
std::filesystem::path write_raw_tone(const std::filesystem::path& file, int rate, int channels, int seconds) {
  // The cast makes the whole product std::size_t arithmetic. For 48000 Hz, 2 channels and 30 s it
  // gives 2,880,000 samples, or 11,520,000 bytes on disk.
  std::vector<float> samples(static_cast<std::size_t>(rate) * channels * seconds);
  // The integer division i / channels is the frame number, so the samples of one frame are equal:
  // in stereo, i = 6 and i = 7 both belong to frame 3. The amplitude of 0.8 lies between the 0.3
  // and 1.01 that the output capture test compares the peak with.
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = 0.8f * std::sin(static_cast<float>(i / channels) * 2.0f * 3.14159265f * 440.0f / rate);
  // The destructor flushes and closes the file on return, so the caller can hand the path to a
  // player right away.
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
  return file;
}

// A raw file has no header, so the rate and channels given here must be those that
// write_raw_tone() was called with, and float32le must match the floats it wrote.
std::vector<std::string> paplay_raw(const std::filesystem::path& file, int rate, int channels) {
  return {"paplay", "--raw", "--format=float32le", "--rate=" + std::to_string(rate),
          "--channels=" + std::to_string(channels), "--latency-msec=20", file.string()};
}

// Waits until `done` holds, looking every few milliseconds, for at most 10 s.
bool eventually(const std::function<bool()>& done) {
  // The steady clock keeps the limit at 10 s even when the system's time is set meanwhile.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // The condition is tested before the deadline, so one that already holds returns without a
  // sleep. A call to `done` is not interrupted: one that blocks makes the wait longer than 10 s.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// What a stream's callback saw, shared with the callback's thread.
struct Seen {
  // Taken by add() on the callback's thread and by the two getters. It is not recursive: a test
  // that holds it to look at `errors` must not call buffer_count() or loudest() meanwhile.
  std::mutex mutex;
  int buffers = 0;
  std::size_t samples = 0;
  // The largest magnitude so far, after scaling. It never falls, so silence that follows a loud
  // buffer does not undo a condition once met.
  float peak = 0;
  // Stays false after the first buffer that ends inside a frame.
  bool whole_frames = true;
  std::vector<std::string> errors;

  // `scale` is the sample value that counts as 1.0: 1 for floats, 32767 for 16-bit samples. A
  // 16-bit sample of -16384 thus gives a magnitude of about 0.5, and -32768 one just above 1.
  template <class T>
  void add(std::span<const T> buffer, std::uint16_t channels, float scale) {
    std::lock_guard lock(mutex);
    ++buffers;
    samples += buffer.size();
    // With 2 channels, a buffer of 441 samples leaves a remainder of 1 and clears the flag, while
    // 440 samples are 220 whole frames. `channels` must not be 0.
    whole_frames = whole_frames && buffer.size() % channels == 0;
    for (T s : buffer) peak = std::max(peak, std::abs(static_cast<float>(s) / scale));
  }
  int buffer_count() {
    std::lock_guard lock(mutex);
    return buffers;
  }
  float loudest() {
    std::lock_guard lock(mutex);
    return peak;
  }
};

// One source to load and what PulseCapture must report for it. The script must name its source
// "mic" and end with a newline, as the test appends a further command to it.
struct ConfigCase {
  const char* name;
  std::string script;
  std::uint32_t sample_rate;
  std::uint16_t channels;
};

// GoogleTest finds this overload by the argument's type and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

class PulseDefaultInput : public ::testing::TestWithParam<ConfigCase> {};

// The server converts for its clients: every source is offered as floats
// at its own rate and channel count, whatever samples it uses itself.
TEST_P(PulseDefaultInput, IsTheDefaultSourceAtItsOwnRateAndChannelsInFloats) {
  const auto& c = GetParam();
  // The source is made the default explicitly, so that the lookup below has one definite answer.
  PulseServer server(c.script + "set-default-source mic\n");
  ASSERT_TRUE(server.ok()) << server.log();
  PulseCapture capture(server.address());
  auto device = capture.default_input_device();
  ASSERT_TRUE(device.has_value());
  EXPECT_EQ(device->id, "mic");
  auto config = capture.default_input_config(*device);
  ASSERT_TRUE(config.has_value()) << config.error();
  EXPECT_EQ(config->sample_rate, c.sample_rate);
  EXPECT_EQ(config->channels, c.channels);
  // The same for every case, whatever format= its script names; only the rate and channel count
  // follow the source.
  EXPECT_EQ(sample_format_name(config->format), "F32");
}

// The last two values of each case repeat the rate= and channels= of its script and have to be
// changed together with them. The names become part of the test names, where GoogleTest takes only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Formats, PulseDefaultInput,
    ::testing::Values(
        ConfigCase{"float_mono_48k", "load-module module-null-source source_name=mic format=float32le rate=48000 channels=1\n",
                   48000, 1},
        ConfigCase{"float_big_endian", "load-module module-null-source source_name=mic format=float32be rate=44100 channels=2\n",
                   44100, 2},
        ConfigCase{"s16_stereo_22k", "load-module module-null-source source_name=mic format=s16le rate=22050 channels=2\n",
                   22050, 2},
        ConfigCase{"s16_big_endian", "load-module module-null-source source_name=mic format=s16be rate=8000 channels=1\n",
                   8000, 1},
        ConfigCase{"alaw", "load-module module-null-source source_name=mic format=alaw rate=8000 channels=1\n", 8000, 1},
        ConfigCase{"s32", "load-module module-null-source source_name=mic format=s32le rate=96000 channels=2\n",
                   96000, 2},
        ConfigCase{"s24", "load-module module-null-source source_name=mic format=s24le rate=48000 channels=2\n",
                   48000, 2},
        ConfigCase{"s24_in_32", "load-module module-null-source source_name=mic format=s24-32le rate=48000 channels=2\n",
                   48000, 2},
        ConfigCase{"u8", "load-module module-null-source source_name=mic format=u8 rate=11025 channels=1\n", 11025, 1},
        ConfigCase{"four_channels", "load-module module-null-source source_name=mic format=float32le rate=48000 channels=4\n",
                   48000, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PulseCapture, AServerWithoutSourcesHasNoInputOrOutputDevice) {
  PulseServer server("");
  ASSERT_TRUE(server.ok()) << server.log();
  PulseCapture capture(server.address());
  EXPECT_FALSE(capture.default_input_device().has_value());
  EXPECT_FALSE(capture.default_output_device().has_value());
}

TEST(PulseCapture, ASinksMonitorAsTheDefaultSourceIsNoMicrophone) {
  // A null sink brings a monitor source with it, here "out.monitor". Making that the default
  // source as well shows that the input lookup rejects a monitor, while the output lookup returns
  // the very same source.
  PulseServer server(
      "load-module module-null-sink sink_name=out\n"
      "set-default-sink out\n"
      "set-default-source out.monitor\n");
  ASSERT_TRUE(server.ok()) << server.log();
  PulseCapture capture(server.address());
  EXPECT_FALSE(capture.default_input_device().has_value());
  auto output = capture.default_output_device();
  ASSERT_TRUE(output.has_value());
  EXPECT_EQ(output->id, "out.monitor");
}

TEST(PulseCapture, AnUnreachableServerHasNoDevices) {
  platform::testing::TempDir dir;
  // The path lies in a fresh temporary directory where no server listens.
  PulseCapture capture("unix:" + (dir / "native").string());
  EXPECT_FALSE(capture.default_input_device().has_value());
  EXPECT_FALSE(capture.default_output_device().has_value());
  // The device is made by hand, as the lookups above gave none. Asking for its configuration needs
  // the server too, and here the failure comes with a text instead of an empty optional.
  auto config = capture.default_input_config(Device{"mic", ""});
  ASSERT_FALSE(config.has_value());
  EXPECT_EQ(config.error(), "Connection refused");
}

TEST(PulseCapture, TheDefaultOutputIsTheDefaultSinksMonitorWithTheSinksSpecification) {
  // The second sink differs in rate and channels, so a configuration taken from the wrong one
  // would show as 48000 Hz and 1 channel instead of 32000 Hz and 2.
  PulseServer server(
      "load-module module-null-sink sink_name=speakers format=s16le rate=32000 channels=2\n"
      "load-module module-null-sink sink_name=other format=float32le rate=48000 channels=1\n"
      "set-default-sink speakers\n");
  ASSERT_TRUE(server.ok()) << server.log();
  PulseCapture capture(server.address());
  auto output = capture.default_output_device();
  ASSERT_TRUE(output.has_value());
  EXPECT_EQ(output->id, "speakers.monitor");
  auto config = capture.default_output_config(*output);
  ASSERT_TRUE(config.has_value()) << config.error();
  EXPECT_EQ(config->sample_rate, 32000u);
  EXPECT_EQ(config->channels, 2);
  EXPECT_EQ(config->format, SampleFormat::F32) << "the sink's 16-bit samples, converted by the server";
}

TEST(PulseCapture, AFloatStreamDeliversTheSourcesToneInWholeFramesOnlyAfterPlay) {
  PulseServer server(
      "load-module module-sine-source source_name=mic rate=48000 frequency=440\n"
      "set-default-source mic\n");
  ASSERT_TRUE(server.ok()) << server.log();
  PulseCapture capture(server.address());
  auto device = capture.default_input_device();
  ASSERT_TRUE(device.has_value());
  auto config = capture.default_input_config(*device);
  ASSERT_TRUE(config.has_value()) << config.error();
  ASSERT_EQ(config->format, SampleFormat::F32);

  Seen idle, played;
  // The playing callback captures a copy of this pointer, which lets the end of the test see from
  // the use count whether the callback still exists.
  const auto callback_thread = std::make_shared<std::thread::id>();
  // Built exactly like the stream below except that play() is never called on it.
  auto not_played = capture.build_input_stream(
      *device, {config->channels, config->sample_rate},
      F32Callback([&idle](std::span<const float> s) { idle.add(s, 1, 1.0f); }), nullptr);
  ASSERT_TRUE(not_played.has_value()) << not_played.error();
  auto stream = capture.build_input_stream(*device, {config->channels, config->sample_rate},
                                           F32Callback([&played, callback_thread](std::span<const float> s) {
                                             *callback_thread = std::this_thread::get_id();
                                             played.add(s, 1, 1.0f);
                                           }),
                                           nullptr);
  ASSERT_TRUE(stream.has_value()) << stream.error();
  ASSERT_TRUE((*stream)->play().has_value());
  // Waiting for five buffers shows that delivery goes on after the first, and gives the idle
  // stream the same time in which to deliver something by mistake.
  ASSERT_TRUE(eventually([&] { return played.buffer_count() >= 5; }));
  EXPECT_GT(played.loudest(), 0.1f) << "the sine reaches the callback";
  EXPECT_TRUE(played.whole_frames);
  EXPECT_NE(*callback_thread, std::this_thread::get_id());
  EXPECT_EQ(idle.buffer_count(), 0) << "a stream that was never played delivers nothing";

  // Destroying the stream must also destroy its callback, and with it the captured copy of the
  // pointer. A count of 1 leaves only the test's own.
  stream->reset();
  EXPECT_EQ(callback_thread.use_count(), 1) << "the released stream's callback is gone with its thread";
}

TEST(PulseCapture, A16BitStreamOnAStereoSourceDeliversInterleavedFrames) {
  // The sine source supplies the tone, and the remap source on top of it maps both of its channels
  // to the master's mono channel. That yields a stereo source of 16-bit samples that is not
  // silent.
  PulseServer server(
      "load-module module-sine-source source_name=tone rate=22050 frequency=300\n"
      "load-module module-remap-source source_name=mic master=tone format=s16le rate=22050 channels=2 "
      "channel_map=front-left,front-right master_channel_map=mono,mono\n"
      "set-default-source mic\n");
  ASSERT_TRUE(server.ok()) << server.log();
  PulseCapture capture(server.address());
  auto device = capture.default_input_device();
  ASSERT_TRUE(device.has_value());
  auto config = capture.default_input_config(*device);
  ASSERT_TRUE(config.has_value()) << config.error();
  ASSERT_EQ(config->channels, 2);
  Seen seen;
  auto stream = capture.build_input_stream(
      *device, {2, 22050}, I16Callback([&](std::span<const std::int16_t> s) { seen.add(s, 2, 32767.0f); }), nullptr);
  ASSERT_TRUE(stream.has_value()) << stream.error();
  ASSERT_TRUE((*stream)->play().has_value());
  // Waits for the loudness as well as the count, so that quiet buffers at the start do not decide
  // the result.
  ASSERT_TRUE(eventually([&] { return seen.buffer_count() >= 5 && seen.loudest() > 0.1f; }));
  EXPECT_TRUE(seen.whole_frames);
}

// The parameter is the sink's sample format as the module's format= argument spells it.
class PulseOutputCapture : public ::testing::TestWithParam<const char*> {};

// Whatever samples the sink uses, its default configuration opens a stream
// that hears what is played.
TEST_P(PulseOutputCapture, AStreamInTheDefaultConfigurationCapturesWhatIsPlayedIntoTheSink) {
  PulseServer server(std::string("load-module module-null-sink sink_name=speakers format=") + GetParam() +
                     " rate=48000 channels=2\nset-default-sink speakers\n");
  ASSERT_TRUE(server.ok()) << server.log();
  platform::testing::TempDir dir;
  // The tone's 30 s outlast the 10 s that eventually() waits, so it does not run out during the
  // wait.
  const auto tone = write_raw_tone(dir / "tone.raw", 48000, 2, 30);
  PulseCapture capture(server.address());
  auto output = capture.default_output_device();
  ASSERT_TRUE(output.has_value());
  auto config = capture.default_output_config(*output);
  ASSERT_TRUE(config.has_value()) << config.error();
  ASSERT_EQ(config->format, SampleFormat::F32);
  Seen seen;
  auto stream = capture.build_input_stream(*output, {config->channels, config->sample_rate},
                                           F32Callback([&](std::span<const float> s) { seen.add(s, 2, 1.0f); }),
                                           nullptr);
  ASSERT_TRUE(stream.has_value()) << stream.error();
  // Capture starts before the player does, so the stream is already playing when the tone begins.
  ASSERT_TRUE((*stream)->play().has_value());
  auto player = server.start(paplay_raw(tone, 48000, 2));
  EXPECT_TRUE(eventually([&] { return seen.loudest() > 0.3f; })) << "the played tone reaches the monitor";
  // Samples left on a 16-bit scale would peak near 26214 (0.8 times 32767). The margin above 1
  // allows for rounding in the conversions.
  EXPECT_LT(seen.loudest(), 1.01f) << "floats on the scale -1..1";
  EXPECT_TRUE(seen.whole_frames);
}

INSTANTIATE_TEST_SUITE_P(SinkFormats, PulseOutputCapture,
                         ::testing::Values("float32le", "s16le", "s24le", "s24-32le", "s32le", "s32be"),
                         [](const auto& info) {
                           // GoogleTest does not accept hyphens in test names: "s24-32le" becomes
                           // "s24_32le".
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST(PulseCapture, AServerThatGoesAwayIsReportedToTheErrorCallback) {
  // Held by a pointer so that the test can end the server while the capture and its stream still
  // exist.
  auto server = std::make_unique<PulseServer>(
      "load-module module-sine-source source_name=mic rate=16000\nset-default-source mic\n");
  ASSERT_TRUE(server->ok()) << server->log();
  PulseCapture capture(server->address());
  auto device = capture.default_input_device();
  ASSERT_TRUE(device.has_value());
  Seen seen;
  auto stream = capture.build_input_stream(
      *device, {1, 16000}, F32Callback([&](std::span<const float> s) { seen.add(s, 1, 1.0f); }),
      [&](std::string_view error) {
        // The error callback shares the mutex with add(), as the test's thread reads `errors`
        // while the stream is alive.
        std::lock_guard lock(seen.mutex);
        seen.errors.emplace_back(error);
      });
  ASSERT_TRUE(stream.has_value()) << stream.error();
  ASSERT_TRUE((*stream)->play().has_value());
  // A first buffer proves that the stream was running, so the error that follows comes from losing
  // the server and not from a failed start.
  ASSERT_TRUE(eventually([&] { return seen.buffer_count() > 0; }));
  server.reset();
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(seen.mutex);
    return !seen.errors.empty();
  }));
  // Declared after the stream, this lock is released before the stream is destroyed, so a callback
  // waiting for the mutex can finish.
  std::lock_guard lock(seen.mutex);
  EXPECT_FALSE(seen.errors[0].empty());
}

TEST(PulseCapture, UnsignedSixteenBitStreamsAreRefusedAsPulseAudioHasNone) {
  PulseServer server(PulseServer::null_devices());
  ASSERT_TRUE(server.ok()) << server.log();
  PulseCapture capture(server.address());
  // The source exists on this server, so the refusal is due to the sample type alone. It comes
  // from building the stream, before any play().
  auto stream = capture.build_input_stream(Device{"tavro_null_source", ""}, {2, 44100},
                                           U16Callback([](std::span<const std::uint16_t>) {}), nullptr);
  ASSERT_FALSE(stream.has_value());
  EXPECT_EQ(stream.error(), "PulseAudio has no unsigned 16-bit sample format");
}

TEST(PulseCapture, AStreamOnASourceThatIsGoneFailsToBuild) {
  PulseServer server(PulseServer::null_devices());
  ASSERT_TRUE(server.ok()) << server.log();
  PulseCapture capture(server.address());
  // The server runs but has no source of this name. The error is the server's answer to the
  // connection attempt, and it must already come out of build_input_stream().
  auto stream = capture.build_input_stream(Device{"unplugged", ""}, {2, 44100},
                                           F32Callback([](std::span<const float>) {}), nullptr);
  ASSERT_FALSE(stream.has_value());
  EXPECT_EQ(stream.error(), "No such entity");
}

}  // namespace
}  // namespace tavro::platform::audio
