/*
 * Makes real engine streams and checks what remains of one after it is destroyed, dropped or left
 * with a poisoned lock. created() loads the library and creates a stream on the tone model; the
 * tests then work on that instance's handle and locks. Two tests keep the raw handle and pass it
 * straight to the engine's entry point, where 0 shows that the engine still knows it and -1 that
 * it does not. The last test goes one level up, to the state that holds the current stream.
 */
#include "bindings/vantor/stream_instance.h"

#include <gtest/gtest.h>

#include "binding_test_support.h"
#include "bindings/vantor/stream_commands.h"

namespace tavro::vantor {
namespace {

using testing::BindingTest;
using testing::poison;

class StreamInstanceTest : public BindingTest {
 protected:
  std::shared_ptr<VantorStreamInstance> created() {
    auto stream = std::make_shared<VantorStreamInstance>(load());
    records::StreamCreateConfig config;
    config.whisper_model_path = tone_model();
    config.language = "ja";
    const auto made = engine_stream_create(*stream, config);
    // EXPECT and not ASSERT: a fatal assertion needs a function that returns void. After a failed
    // create the test is marked as failed but goes on with the returned instance.
    EXPECT_TRUE(made.has_value()) << made.error().text();
    return stream;
  }
};

TEST_F(StreamInstanceTest, ADestroyedStreamIsNeverReachedAgain) {
  auto stream = created();
  // Copies the pointer out; the temporary guard ends with the statement, so the destroy below can
  // take the same lock.
  void* handle = **stream->stream_handle.lock();
  ASSERT_NE(handle, nullptr);
  ASSERT_TRUE(engine_stream_destroy(*stream).has_value());
  EXPECT_TRUE((*stream->stream_config_cstrings.lock())->empty());
  const std::vector<float> batch(160, 0.0f);
  EXPECT_EQ(engine_stream_accept_waveform(*stream, 16000, batch).error().text(), "Vantor not initialized");
  EXPECT_EQ(engine_stream_process(*stream).error().text(), "Vantor not initialized");
  EXPECT_EQ(engine_stream_get_result(*stream).error().text(), "Vantor not initialized");
  EXPECT_EQ(engine_stream_get_buffer_info(*stream).error().text(), "Vantor not initialized");
  EXPECT_EQ(engine_stream_input_finished(*stream).error().text(), "Vantor not initialized");
  EXPECT_EQ(engine_stream_reset(*stream).error().text(), "Vantor not initialized");
  EXPECT_TRUE(engine_stream_destroy(*stream).has_value());  // nothing left: no error
  // The engine no longer knows the handle either.
  EXPECT_EQ(stream->library.entry_points.vantor_stream_process(handle), -1);
}

TEST_F(StreamInstanceTest, TheLastReferenceDestroysAStreamStillHeld) {
  auto stream = created();
  void* handle = **stream->stream_handle.lock();
  // A copy of the table, since the instance that holds it is gone after the reset.
  const auto entry = stream->library.entry_points;
  EXPECT_EQ(entry.vantor_stream_process(handle), 0);
  stream.reset();
  EXPECT_EQ(entry.vantor_stream_process(handle), -1);
}

TEST_F(StreamInstanceTest, ATextWithACountOfZeroIsNoText) {
  ::setenv("VANTOR_TEST_EMPTY_RESULTS", "1", 1);
  // The variable is set only while the stream is made, so it must have taken effect by the time
  // created() returns; the result is read after it is unset.
  auto stream = created();
  ::unsetenv("VANTOR_TEST_EMPTY_RESULTS");
  const auto result = engine_stream_get_result(*stream);
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(result->text.has_value());
  EXPECT_FALSE(result->json.has_value());
  EXPECT_EQ(result->segment_id, 0);
}

TEST_F(StreamInstanceTest, PoisonedLocksAreNamed) {
  auto stream = created();
  poison(stream->stream_config_cstrings);
  EXPECT_EQ(engine_stream_destroy(*stream).error().text(), "Vantor lock poisoned: stream_config_cstrings");
  poison(stream->stream_handle);
  EXPECT_EQ(engine_stream_process(*stream).error().text(), "Vantor lock poisoned: stream_handle");
  // Both locks are poisoned by now; the create names stream_handle, the first in the lock order.
  EXPECT_EQ(engine_stream_create(*stream, {}).error().text(), "Vantor lock poisoned: stream_handle");
}

TEST_F(StreamInstanceTest, TheStateLockPoisonedIsTheStatesText) {
  VantorStreamState state(dir_.path());
  poison(state.stream);
  EXPECT_EQ(vantor_stream_current(state).error(), "Vantor stream state lock poisoned");
  EXPECT_EQ(vantor_stream_take(state).error(), "Vantor stream state lock poisoned");
  // A create loads and creates, then finds the lock poisoned and lets the new stream go.
  records::StreamCreateConfig config;
  config.whisper_model_path = tone_model();
  EXPECT_EQ(vantor_stream_create_task(state, config, dir_.path()).error(), "Vantor stream state lock poisoned");
  // The error alone would look the same if the create had been refused at once; the trace line
  // proves that the engine stream was made first.
  EXPECT_TRUE(traced("stream create done handle="));
}

}  // namespace
}  // namespace tavro::vantor
