#pragma once

#include <cstdint>

namespace tavro::json {

// What a source shows ahead: the JSON type of the next value, or `other` for the end
// of a text or a byte that starts no value (only text reading meets those).
enum class Token : std::uint8_t { null, boolean, number, string, array, object, other };

}  // namespace tavro::json
