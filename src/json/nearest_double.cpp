#include "json/nearest_double.h"

#include <array>
#include <bit>
#include <cstddef>

namespace tavro::json {
namespace {

using detail::largest_power;
using detail::smallest_power;
using Wide = detail::PowerOfFive;

// An unsigned integer of 28 64-bit limbs, least significant first: room for
// 2^1791, whose quotients by the powers of five give the negative powers.
struct Big {
  static constexpr int limbs = 28;
  std::array<std::uint64_t, limbs> limb{};

  constexpr int bit_length() const {
    for (int i = limbs - 1; i >= 0; --i) {
      if (limb[static_cast<std::size_t>(i)] != 0) return 64 * i + std::bit_width(limb[static_cast<std::size_t>(i)]);
    }
    return 0;
  }
  // The 64 bits from bit `from` on; bits below zero or past the top read as zero.
  constexpr std::uint64_t word_at(int from) const {
    auto limb_at = [this](int i) -> std::uint64_t {
      return i >= 0 && i < limbs ? limb[static_cast<std::size_t>(i)] : 0;
    };
    const int index = from >= 0 ? from / 64 : (from - 63) / 64;
    const int offset = from - 64 * index;
    if (offset == 0) return limb_at(index);
    return (limb_at(index) >> offset) | (limb_at(index + 1) << (64 - offset));
  }
  constexpr void times_five() {
    std::uint64_t carry = 0;
    for (auto& l : limb) {
      const unsigned __int128 p = static_cast<unsigned __int128>(l) * 5 + carry;
      l = static_cast<std::uint64_t>(p);
      carry = static_cast<std::uint64_t>(p >> 64);
    }
  }
  // Floor division: floor(floor(x / 5) / 5) is floor(x / 25), so repeating this
  // gives each quotient by a power of five exactly.
  constexpr void divide_by_five() {
    std::uint64_t remainder = 0;
    for (int i = limbs - 1; i >= 0; --i) {
      const unsigned __int128 n = (static_cast<unsigned __int128>(remainder) << 64) | limb[static_cast<std::size_t>(i)];
      limb[static_cast<std::size_t>(i)] = static_cast<std::uint64_t>(n / 5);
      remainder = static_cast<std::uint64_t>(n % 5);
    }
  }
  constexpr void add_one() {
    for (auto& l : limb) {
      if (++l != 0) break;
    }
  }
  // Bits [from, from + 128).
  constexpr Wide bits_from(int from) const { return Wide{word_at(from + 64), word_at(from)}; }
  // The quotient by 2^count.
  constexpr Big shifted_down(int count) const {
    Big out;
    for (int i = 0; i < limbs; ++i) out.limb[static_cast<std::size_t>(i)] = word_at(count + 64 * i);
    return out;
  }
};

// For q >= 0, the leading 128 bits of 5^q, truncated. For q < 0, with z the bit
// length of 5^-q, floor(2^b / 5^-q) + 1 truncated to its leading 128 bits, where
// b is z + 127 while 5^-q fits in 64 bits (the value then has exactly 128 bits
// and is the reciprocal rounded up) and 2z + 128 beyond.
constexpr std::array<Wide, largest_power - smallest_power + 1> make_powers_of_five() {
  std::array<Wide, largest_power - smallest_power + 1> table{};
  Big power;
  power.limb[0] = 1;
  for (int q = 0; q <= largest_power; ++q) {
    table[static_cast<std::size_t>(q - smallest_power)] = power.bits_from(power.bit_length() - 128);
    power.times_five();
  }
  constexpr int top = 64 * Big::limbs - 1;
  Big quotient;  // floor(2^top / 5^k)
  quotient.limb[Big::limbs - 1] = std::uint64_t{1} << 63;
  power = Big{};
  power.limb[0] = 1;
  for (int k = 1; k <= -smallest_power; ++k) {
    quotient.divide_by_five();
    power.times_five();
    const int z = power.bit_length();
    const int b = k <= 27 ? z + 127 : 2 * z + 128;
    Big c = quotient.shifted_down(top - b);
    c.add_one();
    table[static_cast<std::size_t>(-k - smallest_power)] = c.bits_from(c.bit_length() - 128);
  }
  return table;
}

constexpr auto built_powers = make_powers_of_five();

static_assert(built_powers[-smallest_power].high == 0x8000000000000000 && built_powers[-smallest_power].low == 0);
static_assert(built_powers[1 - smallest_power].high == 0xA000000000000000);
static_assert(built_powers[-1 - smallest_power].high == 0xCCCCCCCCCCCCCCCC &&
              built_powers[-1 - smallest_power].low == 0xCCCCCCCCCCCCCCCD);

}  // namespace

const std::array<detail::PowerOfFive, detail::largest_power - detail::smallest_power + 1> detail::powers_of_five =
    built_powers;

}  // namespace tavro::json
