#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace tavro::json {

namespace detail {

inline constexpr int smallest_power = -342;
inline constexpr int largest_power = 308;

// The leading 128 bits of a power of five, the first bit set (negative powers as
// described where the table is built).
struct PowerOfFive {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
};

extern const std::array<PowerOfFive, largest_power - smallest_power + 1> powers_of_five;

// floor(log2(10^q)) + 63 for the exponents of the table: 217706 / 2^16 is log2(10)
// closely enough over that range.
constexpr int binary_power(int q) noexcept { return ((217706 * q) >> 16) + 63; }

// The powers of ten a double holds exactly.
inline constexpr double exact_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                                 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace detail

// The double nearest to `digits` * 10^`exponent` (ties to the even one), taken from
// the product of the digits with a 128-bit truncation of the power of five, so
// that a decimal of up to 19 digits costs one or two 64-bit multiplications.
// Guaranteed: a value returned is the correctly rounded double, the one
// std::from_chars gives for the same decimal.
// Not guaranteed: an answer. Zero digits, exponents beyond -342..308, results
// below the normal range or beyond the largest double, and the rare products too
// near a halfway point to decide give nullopt, and the caller asks the library.
// Thread rule: pure; any thread. Defined here so that the reader's number loop
// takes it in without a call.
inline std::optional<double> nearest_double(std::uint64_t digits, std::int64_t exponent) noexcept {
  using detail::largest_power;
  using detail::smallest_power;
  if (digits == 0 || exponent < smallest_power || exponent > largest_power) return std::nullopt;
  const int q = static_cast<int>(exponent);
  const int leading_zeros = std::countl_zero(digits);
  const std::uint64_t w = digits << leading_zeros;
  const detail::PowerOfFive& power = detail::powers_of_five[static_cast<std::size_t>(q - smallest_power)];

  // The product's leading 64 bits hold the 53 the double keeps, a rounding bit and
  // more below. Only when the nine bits under those 55 are all ones can the lower
  // half of the power change them; then it is added.
  const unsigned __int128 product = static_cast<unsigned __int128>(w) * power.high;
  auto high = static_cast<std::uint64_t>(product >> 64);
  auto low = static_cast<std::uint64_t>(product);
  constexpr std::uint64_t precision_mask = ~std::uint64_t{0} >> 55;
  if ((high & precision_mask) == precision_mask) {
    const auto second_high = static_cast<std::uint64_t>((static_cast<unsigned __int128>(w) * power.low) >> 64);
    low += second_high;
    if (second_high > low) ++high;
  }
  // A truncated product this near a carry might be just below the exact one's next
  // bit: the library decides.
  if (low == ~std::uint64_t{0}) return std::nullopt;

  const int upper_bit = static_cast<int>(high >> 63);
  const int shift = upper_bit + 64 - 52 - 3;
  std::uint64_t mantissa = high >> shift;
  int binary_exponent = detail::binary_power(q) + upper_bit - leading_zeros + 1023;
  if (binary_exponent <= 0) return std::nullopt;  // below the normal range

  // Rounding up is right unless the decimal lies exactly halfway, which is only
  // possible where 5^q is exact in 64 bits and nothing but zeros was dropped.
  if (low <= 1 && q >= -4 && q <= 23 && (mantissa & 3) == 1 && (mantissa << shift) == high) mantissa &= ~std::uint64_t{1};
  mantissa += mantissa & 1;
  mantissa >>= 1;
  if (mantissa >= (std::uint64_t{2} << 52)) {
    mantissa = std::uint64_t{1} << 52;
    ++binary_exponent;
  }
  mantissa &= ~(std::uint64_t{1} << 52);
  if (binary_exponent >= 0x7FF) return std::nullopt;  // beyond the largest double
  return std::bit_cast<double>(mantissa | (static_cast<std::uint64_t>(binary_exponent) << 52));
}

// The double nearest to `digits` * 10^`exponent` for a decimal of up to 19 digits
// (digits < 10^19) and a small exponent: exact when the digits and the power of
// ten are both doubles, as the one rounding of their product or quotient is then
// the correct one, and nearest_double's answer otherwise.
// Guaranteed and not guaranteed as for nearest_double, except that zero digits give
// 0.0.
// Thread rule: pure; any thread.
[[gnu::always_inline]] inline std::optional<double> decimal_double(std::uint64_t digits, std::int64_t exponent) noexcept {
  if (digits <= (std::uint64_t{1} << 53) && exponent >= -22 && exponent <= 22) {
    const double value = static_cast<double>(digits);
    using detail::exact_powers_of_ten;
    return exponent < 0 ? value / exact_powers_of_ten[-exponent] : value * exact_powers_of_ten[exponent];
  }
  if (digits == 0) return 0.0;
  return nearest_double(digits, exponent);
}

}  // namespace tavro::json
