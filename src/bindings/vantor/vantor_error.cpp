/*
 * Turns engine codes and binding errors into the texts and names that pages see, and makes the
 * NUL-terminated copies handed to the engine. Both code look-ups go through names_of, which maps
 * any unknown code to the runtime error entry, and VantorError builds on them for its two kinds
 * that carry a code.
 */
#include "bindings/vantor/vantor_error.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tavro::vantor {
namespace {

struct CodeNames {
  std::string_view text;
  std::string_view name;
};

// Indexed by -code.
constexpr std::array<CodeNames, 9> kCodes{{
    {"Success", "ok"},
    {"Invalid parameter", "invalidParam"},
    {"Invalid audio", "invalidAudio"},
    {"Invalid model", "invalidModel"},
    {"Invalid audio format", "invalidAudioFormat"},
    {"Runtime error", "runtime"},
    {"Failed to read audio", "readAudio"},
    {"Stopped", "stopped"},
    {"Buffer full", "bufferFull"},
}};
constexpr std::int32_t kRuntimeError = -5;

// The range is checked before the sign is turned, so the index stays within 0..8 and INT32_MIN is
// never negated. For example, -3 gives index 3, "Invalid model", while 42 and -9 both become -5.
const CodeNames& names_of(std::int32_t code) {
  if (code > 0 || code < -static_cast<std::int32_t>(kCodes.size() - 1)) code = kRuntimeError;
  return kCodes[static_cast<std::size_t>(-code)];
}

}  // namespace

std::string_view result_code_text(std::int32_t code) { return names_of(code).text; }
std::string_view result_code_name(std::int32_t code) { return names_of(code).name; }

std::string VantorError::text() const {
  switch (kind) {
    case Kind::load: return "Failed to load library: " + detail;
    case Kind::initialization: return "Initialization failed: " + std::string(result_code_text(code));
    case Kind::runtime: return "Runtime error: " + std::string(result_code_text(code));
    case Kind::invalid_utf8: return "Invalid UTF-8 string";
    case Kind::not_initialized: return "Vantor not initialized";
    case Kind::already_running: return "Vantor is already running";
    case Kind::lock_poisoned: return "Vantor lock poisoned: " + detail;
  }
  // Reached only if kind holds a value outside the enumeration, as each enumerator returns above.
  return {};
}

std::string_view VantorError::code_name() const {
  switch (kind) {
    case Kind::load: return "loadError";
    // Both kinds share the code's name, so only text() tells a failed create from a failed call.
    case Kind::initialization:
    case Kind::runtime: return result_code_name(code);
    case Kind::invalid_utf8: return "invalidUtf8";
    case Kind::not_initialized: return "notInitialized";
    case Kind::already_running: return "alreadyRunning";
    case Kind::lock_poisoned: return "lockPoisoned";
  }
  return {};
}

std::expected<CText, VantorError> make_c_text(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::unexpected(VantorError::invalid_utf8());
  // One char more than the text for the closing NUL; an empty text still yields a valid pointer to
  // a single NUL.
  CText copy(new char[text.size() + 1]);
  std::copy(text.begin(), text.end(), copy.get());
  copy[text.size()] = '\0';
  return copy;
}

}  // namespace tavro::vantor
