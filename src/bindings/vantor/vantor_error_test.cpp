/*
 * Pins the exact texts and names for engine codes and for each error kind, and the behaviour of
 * the C text copy. The first two tests walk tables whose rows pair an input with its expected
 * strings, so a new code or kind needs a row here as well.
 */
#include "bindings/vantor/vantor_error.h"

#include <gtest/gtest.h>

namespace tavro::vantor {
namespace {

// Beyond the nine known codes, the rows try -9, the first value below the range, a positive code,
// and INT32_MIN, whose negation does not fit in 32 bits.
TEST(ResultCodes, EachCodeHasItsTextAndNameAndOthersAreRuntimeErrors) {
  const struct {
    std::int32_t code;
    const char* text;
    const char* name;
  } cases[] = {
      {0, "Success", "ok"},
      {-1, "Invalid parameter", "invalidParam"},
      {-2, "Invalid audio", "invalidAudio"},
      {-3, "Invalid model", "invalidModel"},
      {-4, "Invalid audio format", "invalidAudioFormat"},
      {-5, "Runtime error", "runtime"},
      {-6, "Failed to read audio", "readAudio"},
      {-7, "Stopped", "stopped"},
      {-8, "Buffer full", "bufferFull"},
      {-9, "Runtime error", "runtime"},
      {3, "Runtime error", "runtime"},
      {INT32_MIN, "Runtime error", "runtime"},
  };
  for (const auto& c : cases) {
    // The code is streamed into the message because the loop would otherwise not show which row
    // failed.
    EXPECT_EQ(result_code_text(c.code), c.text) << c.code;
    EXPECT_EQ(result_code_name(c.code), c.name) << c.code;
  }
}

// An initialization error with code 42 keeps its own prefix but takes the fallback's text and
// name, so it reads "Initialization failed: Runtime error" with the name "runtime".
TEST(VantorError, TextsAndCodeNames) {
  const struct {
    VantorError error;
    const char* text;
    const char* name;
  } cases[] = {
      {VantorError::load("vantor DLL not found under backend dir: /x"),
       "Failed to load library: vantor DLL not found under backend dir: /x", "loadError"},
      {VantorError::initialization(-3), "Initialization failed: Invalid model", "invalidModel"},
      {VantorError::initialization(42), "Initialization failed: Runtime error", "runtime"},
      {VantorError::runtime(-7), "Runtime error: Stopped", "stopped"},
      {VantorError::invalid_utf8(), "Invalid UTF-8 string", "invalidUtf8"},
      {VantorError::not_initialized(), "Vantor not initialized", "notInitialized"},
      {VantorError::already_running(), "Vantor is already running", "alreadyRunning"},
      {VantorError::lock_poisoned("stream_handle"), "Vantor lock poisoned: stream_handle", "lockPoisoned"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.text(), c.text);
    EXPECT_EQ(c.error.code_name(), c.name) << c.text;
  }
}

TEST(CText, CopiesTheTextAndRefusesANulCharacter) {
  auto text = make_c_text("/models/a b.bin");
  ASSERT_TRUE(text.has_value());
  EXPECT_STREQ(text->get(), "/models/a b.bin");
  EXPECT_STREQ(make_c_text("")->get(), "");
  // The length is given explicitly: built from the literal alone, the view would end at the NUL
  // and hold just "a", which is accepted.
  EXPECT_EQ(make_c_text(std::string_view("a\0b", 3)).error().text(), "Invalid UTF-8 string");
}

}  // namespace
}  // namespace tavro::vantor
