/*
 * Checks the fake capture layer itself, so that tests built on it can rely on its rules: when a
 * buffer is delivered, on which thread, and how scripted answers and failures come back.
 */
#include "platform/audio/fake_capture.h"

#include <gtest/gtest.h>

#include <thread>

namespace tavro::platform::audio {
namespace {

const Device mic{"mic", "Microphone"};

// Follows one stream from built to playing to destroyed, with a delivery tried in each state.
TEST(FakeCapture, DeliversOnlyToAPlayingStreamOnItsOwnThread) {
  FakeCapture fake;
  std::vector<float> got;
  std::thread::id callback_thread;
  // These variables are written on the stream's thread and read here without a lock, which works
  // because deliver() waits for the callback.
  auto stream = fake.build_input_stream(mic, {1, 16000}, F32Callback([&](std::span<const float> samples) {
                                          got.assign(samples.begin(), samples.end());
                                          callback_thread = std::this_thread::get_id();
                                        }),
                                        nullptr);
  ASSERT_TRUE(stream.has_value());
  EXPECT_FALSE(fake.deliver(std::vector<float>{0.5f})) << "not playing yet";
  ASSERT_TRUE((*stream)->play().has_value());
  EXPECT_TRUE(fake.deliver(std::vector<float>{0.25f, -1.0f}));
  EXPECT_EQ(got, (std::vector<float>{0.25f, -1.0f}));
  EXPECT_NE(callback_thread, std::this_thread::get_id());
  EXPECT_FALSE(fake.deliver(std::vector<std::int16_t>{1})) << "the stream takes floats";
  // Destroys the stream inside the expected, which itself still holds a value, now a null pointer.
  stream->reset();
  EXPECT_EQ(fake.live_streams(), 0);
  EXPECT_FALSE(fake.deliver(std::vector<float>{0.5f}));
}

TEST(FakeCapture, ScriptedFailuresAndDevicesAreWhatTheQueriesAnswer) {
  FakeCapture fake;
  EXPECT_FALSE(fake.default_input_device().has_value());
  fake.set_input(mic, StreamConfig{44100, 2, SampleFormat::I16});
  ASSERT_TRUE(fake.default_input_device().has_value());
  EXPECT_EQ(fake.default_input_config(mic)->sample_rate, 44100u);
  fake.fail_build("device busy");
  auto failed = fake.build_input_stream(mic, {2, 44100}, I16Callback([](auto) {}), nullptr);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "device busy");
  // Clearing the build error lets the next build succeed, so that the play error can be seen on
  // its own.
  fake.fail_build(std::nullopt);
  fake.fail_play("stream stopped");
  auto built = fake.build_input_stream(mic, {2, 44100}, I16Callback([](auto) {}), nullptr);
  ASSERT_TRUE(built.has_value());
  EXPECT_EQ((*built)->play().error(), "stream stopped");
  // One entry after two attempts: the refused build is not recorded.
  ASSERT_EQ(fake.built().size(), 1u);
  EXPECT_EQ(fake.built()[0].params.channels, 2);
}

}  // namespace
}  // namespace tavro::platform::audio
