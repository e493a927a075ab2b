/*
 * Drives the callbacks without an audio server. Buffers are handed straight to what
 * make_data_callback returns, and the results are read from the cells' samples and from the events
 * the TestShell recorded. The callback's context shares its cells with the fixture, so flags set
 * in a test steer the callback and stored samples show up in the fixture. The payload text and the
 * error line have tests of their own.
 */
#include "audio/capture_callback.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "json/parse.h"
#include "shell/test_shell.h"

namespace tavro::audio {
namespace {

using platform::audio::F32Callback;
using platform::audio::I16Callback;
using platform::audio::SampleFormat;
using platform::audio::U16Callback;

std::unique_ptr<shell::TestShell> make_shell() {
  auto built = shell::TestShell::build(shell::Builder{}, shell::Context{}, shell::ShellPaths{});
  EXPECT_TRUE(built.has_value());
  return std::move(*built);
}

struct CallbackFixture : testing::Test {
  // The context holds only a raw pointer to this shell. The callback lives inside call(), so it is
  // gone before the fixture frees the shell.
  std::unique_ptr<shell::TestShell> shell = make_shell();
  RecorderCells cells;

  CaptureContext context(bool with_app = true) {
    return CaptureContext{with_app ? shell.get() : nullptr, cells, 48000, 2, kMicrophoneDataEvent};
  }
  // Callback must be the alternative that belongs to the format; with another one std::get throws
  // and the test fails. Each call makes a new callback on the same cells, so stored samples and
  // events add up over a test.
  template <class Callback, class Sample>
  void call(SampleFormat format, std::vector<Sample> buffer, bool with_app = true) {
    auto callback = make_data_callback(context(with_app), format);
    ASSERT_TRUE(callback.has_value());
    std::get<Callback>(*callback)(std::span<const Sample>(buffer));
  }
  // Gives the payloads of all events so far, in the order sent, and checks each event's name on
  // the way.
  std::vector<std::string> payloads() const {
    std::vector<std::string> out;
    for (const auto& e : shell->events()) {
      EXPECT_EQ(e.event, "audio-data");
      out.push_back(e.payload_json);
    }
    return out;
  }
};

// The three calls meet the starting flags, both flags set, and recording alone. Comparing the
// whole copy at the end also shows that dropped buffers are not kept and added later.
TEST_F(CallbackFixture, ABufferCountsOnlyWhileRecordingAndNotPaused) {
  call<F32Callback>(SampleFormat::F32, std::vector<float>{0.5f});
  EXPECT_EQ(cells.samples->size(), 0u);
  cells.recording->set(true);
  cells.paused->set(true);
  call<F32Callback>(SampleFormat::F32, std::vector<float>{0.5f});
  EXPECT_EQ(cells.samples->size(), 0u);
  EXPECT_TRUE(payloads().empty());
  cells.paused->set(false);
  call<F32Callback>(SampleFormat::F32, std::vector<float>{0.5f, -0.25f});
  EXPECT_EQ(cells.samples->copy(), (std::vector<float>{0.5f, -0.25f}));
  EXPECT_EQ(payloads(), (std::vector<std::string>{R"({"samples":[0.5,-0.25],"sample_rate":48000,"channels":2})"}));
}

// 1.5 and -2.0 lie outside the range -1 to 1 and would change if clamped; 0.1 and 1e-7 would show
// extra digits if written as doubles.
TEST_F(CallbackFixture, FloatsPassUnclampedAndTheEventHoldsTheStoredValues) {
  cells.recording->set(true);
  call<F32Callback>(SampleFormat::F32, std::vector<float>{1.5f, -2.0f, 0.1f, 1e-7f});
  EXPECT_EQ(cells.samples->copy(), (std::vector<float>{1.5f, -2.0f, 0.1f, 1e-7f}));
  EXPECT_EQ(payloads().at(0), R"({"samples":[1.5,-2.0,0.1,1e-7],"sample_rate":48000,"channels":2})");
}

TEST_F(CallbackFixture, WithoutAnApplicationHandleSamplesAreStoredAndNothingIsSent) {
  cells.recording->set(true);
  call<I16Callback>(SampleFormat::I16, std::vector<std::int16_t>{32767, -32767}, /*with_app=*/false);
  EXPECT_EQ(cells.samples->copy(), (std::vector<float>{1.0f, -1.0f}));
  EXPECT_TRUE(payloads().empty());
}

// take() has no test for an empty span, so the append adds nothing and the event still goes out
// with an empty list.
TEST_F(CallbackFixture, AnEmptyBufferStoresNothingAndStillSendsAnEvent) {
  cells.recording->set(true);
  call<F32Callback>(SampleFormat::F32, std::vector<float>{});
  EXPECT_EQ(cells.samples->size(), 0u);
  EXPECT_EQ(payloads(), (std::vector<std::string>{R"({"samples":[],"sample_rate":48000,"channels":2})"}));
}

// Indexes 0 to 2 come from the signed buffer, 3 to 6 from the unsigned one. The signed minimum
// gives -32768 / 32767, just below -1. The unsigned range has no exact zero: 32767 and 32768 lie
// half a step on either side of 32767.5.
TEST_F(CallbackFixture, SixteenBitSamplesAreConvertedBeforeStoringAndSending) {
  cells.recording->set(true);
  call<I16Callback>(SampleFormat::I16, std::vector<std::int16_t>{-32768, 32767, 0});
  call<U16Callback>(SampleFormat::U16, std::vector<std::uint16_t>{0, 65535, 32767, 32768});
  const auto stored = cells.samples->copy();
  ASSERT_EQ(stored.size(), 7u);
  EXPECT_EQ(stored[0], -32768.0f / 32767.0f);
  EXPECT_EQ(stored[1], 1.0f);
  EXPECT_EQ(stored[3], -1.0f);
  EXPECT_EQ(stored[4], 1.0f);
  EXPECT_EQ(stored[5], -0.5f / 32767.5f);
  EXPECT_EQ(stored[6], 0.5f / 32767.5f);
  EXPECT_EQ(payloads().at(0), R"({"samples":[-1.0000305,1.0,0.0],"sample_rate":48000,"channels":2})");
  EXPECT_EQ(payloads().at(1),
            R"({"samples":[-1.0,1.0,-0.000015259022,0.000015259022],"sample_rate":48000,"channels":2})");
}

TEST_F(CallbackFixture, FormatsWithoutACallbackAreRefused) {
  for (auto format : {SampleFormat::I8, SampleFormat::I24, SampleFormat::I32, SampleFormat::I64, SampleFormat::U8,
                      SampleFormat::U32, SampleFormat::U64, SampleFormat::F64}) {
    EXPECT_FALSE(make_data_callback(context(), format).has_value()) << sample_format_name(format);
  }
}

// The loop starts at 2 because the first two values were written as null. The sign of -0.0 is
// checked by the text alone, since -0.0f == 0.0f holds. 1.4e-45f is the smallest float above zero,
// so the shorter 1e-45 still reads back as it.
TEST(AudioDataPayload, NotFiniteValuesAreNullAndEveryValueReadsBackAsTheSameFloat) {
  const std::vector<float> samples{std::nanf(""), std::numeric_limits<float>::infinity(), 0.33333334f,
                                   -0.0f, 3.4028235e38f, 1.4e-45f};
  const std::string text = audio_data_payload(samples, 16000, 1);
  EXPECT_EQ(text, R"({"samples":[null,null,0.33333334,-0.0,3.4028235e38,1e-45],"sample_rate":16000,"channels":1})");
  auto parsed = json::parse_value(text);
  ASSERT_TRUE(parsed.has_value());
  const auto& values = parsed->find("samples")->as_array();
  for (std::size_t i = 2; i < samples.size(); ++i) {
    EXPECT_EQ(static_cast<float>(values[i].as_number().to_double()), samples[i]) << i;
  }
}

TEST(StreamErrorCallback, WritesOneLineToStandardError) {
  testing::internal::CaptureStderr();
  make_error_callback("录音错误: ")("device unplugged");
  make_error_callback("系统音频录制错误: ")("server gone");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "录音错误: device unplugged\n系统音频录制错误: server gone\n");
}

}  // namespace
}  // namespace tavro::audio
