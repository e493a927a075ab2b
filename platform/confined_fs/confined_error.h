// The refusals that confined opens (platform/confined_fs/confined_root.h)
// add to the system's own errors, as std::error_code values of a category
// of their own, so a caller can tell them apart (`ec ==
// ConfinedError::outside_root`) and show their message.
//
// Pure; any thread.
#pragma once

#include <system_error>

namespace tavro::platform {

enum class ConfinedError {
  outside_root = 1,   // "path leads outside the allowed folder"
  not_regular_file,   // "not a regular file"
  link_at_last_part,  // "the path ends in a symbolic link"
};

const std::error_category& confined_error_category();
std::error_code make_error_code(ConfinedError error);

}  // namespace tavro::platform

template <>
struct std::is_error_code_enum<tavro::platform::ConfinedError> : std::true_type {};
