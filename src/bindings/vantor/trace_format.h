// How the binding's log and trace lines print values: a text (a page's path
// or name) as base::shown_text shows it, an absent one as an empty text, an
// optional number or flag as "Some(<value>)" or "None", flags
// as "true"/"false", handles and pointers in lower-case hexadecimal with "0x".
// Pure functions, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include <fmt/format.h>

#include "base/debug_text.h"

namespace tavro::vantor {

inline std::string flag_text(bool value) { return value ? "true" : "false"; }

inline std::string text_or_empty(const std::optional<std::string>& text) {
  return text ? base::shown_text(*text) : std::string();
}

template <class T>
std::string some_or_none(const std::optional<T>& value) {
  if (!value) return "None";
  if constexpr (std::is_same_v<T, bool>) return "Some(" + flag_text(*value) + ")";
  else return fmt::format("Some({})", *value);
}

inline std::string pointer_text(const void* pointer) {
  return fmt::format("{:#x}", reinterpret_cast<std::uintptr_t>(pointer));
}

}  // namespace tavro::vantor
