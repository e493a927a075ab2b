#pragma once

#include <cstdint>
#include <optional>

namespace tavro::json {

// The double nearest to `digits` * 10^`exponent` (ties to the even one), taken from
// the product of the digits with a 128-bit truncation of the power of five, so
// that a decimal of up to 19 digits costs one or two 64-bit multiplications.
// Guaranteed: a value returned is the correctly rounded double, the one
// std::from_chars gives for the same decimal.
// Not guaranteed: an answer. Zero digits, exponents beyond -342..308, results
// below the normal range or beyond the largest double, and the rare products too
// near a halfway point to decide give nullopt, and the caller asks the library.
// Thread rule: pure; any thread.
std::optional<double> nearest_double(std::uint64_t digits, std::int64_t exponent) noexcept;

}  // namespace tavro::json
