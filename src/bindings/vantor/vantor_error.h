// The engine's result codes and the binding's error, with the texts and the
// error-code names that the pages see.
//
// Guaranteed: a code outside -8..0 is read as -5 (runtime error) for its
// text and name; trace lines print the code the engine returned. Pure
// values, any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace tavro::vantor {

// "Success", "Invalid parameter", ... "Buffer full".
std::string_view result_code_text(std::int32_t code);
// "ok", "invalidParam", ... "bufferFull".
std::string_view result_code_name(std::int32_t code);

struct VantorError {
  enum class Kind {
    load,             // "Failed to load library: <detail>", "loadError"
    initialization,   // "Initialization failed: <code text>", the code's name
    runtime,          // "Runtime error: <code text>", the code's name
    invalid_utf8,     // "Invalid UTF-8 string", "invalidUtf8"
    not_initialized,  // "Vantor not initialized", "notInitialized"
    already_running,  // "Vantor is already running", "alreadyRunning"
    lock_poisoned,    // "Vantor lock poisoned: <lock name>", "lockPoisoned"
  };

  Kind kind;
  std::int32_t code = 0;  // initialization, runtime: the engine's result
  std::string detail;     // load: the loader's text; lock_poisoned: the lock

  static VantorError load(std::string text) { return {Kind::load, 0, std::move(text)}; }
  static VantorError initialization(std::int32_t code) { return {Kind::initialization, code, {}}; }
  static VantorError runtime(std::int32_t code) { return {Kind::runtime, code, {}}; }
  static VantorError invalid_utf8() { return {Kind::invalid_utf8, 0, {}}; }
  static VantorError not_initialized() { return {Kind::not_initialized, 0, {}}; }
  static VantorError already_running() { return {Kind::already_running, 0, {}}; }
  static VantorError lock_poisoned(std::string_view lock) { return {Kind::lock_poisoned, 0, std::string(lock)}; }

  std::string text() const;
  std::string_view code_name() const;
};

// A NUL-terminated copy of a text whose pointer is handed to the engine; the
// pointer stays the same for as long as the copy lives, wherever it is moved.
using CText = std::unique_ptr<char[]>;

// The copy, or invalid_utf8 when the text holds a NUL character (the engine
// would read it cut short).
std::expected<CText, VantorError> make_c_text(std::string_view text);

}  // namespace tavro::vantor
