#include "json/number.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>

namespace tavro::json {
namespace {

// Texts are put together with copies of a fixed size, which compile to a few
// moves where a copy of a varying size would be a call: each copies at least the
// bytes it needs from a source with that many bytes readable, into room that
// holds them (write_double's room of max_number_text bytes; bytes past the end of
// the text are written over later or cut off).
inline constexpr std::size_t block = 24;

void copy_block(char* out, const char* from) noexcept { std::memcpy(out, from, block); }

// The eight decimal digits of v < 10^8 as the bytes of a word (the first digit in
// the lowest byte), each digit's value rather than its character: the halves,
// then their hundreds and then their tens split in all lanes at once, by
// multiplications that stand in for the divisions over these small ranges.
constexpr std::uint64_t eight_digit_values(std::uint64_t v) noexcept {
  const std::uint64_t halves = (v / 10000) | ((v % 10000) << 32);
  const std::uint64_t high_pairs = ((halves * 10486) >> 20) & ((std::uint64_t{0x7F} << 32) | 0x7F);
  const std::uint64_t pairs = ((halves - 100 * high_pairs) << 16) | high_pairs;
  const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000F;
  return tens | ((pairs - 10 * tens) << 8);
}

constexpr std::uint64_t ascii_zeros = 0x3030303030303030;

static_assert(eight_digit_values(12345678) + ascii_zeros == 0x3837363534333231);
static_assert(eight_digit_values(99999999) + ascii_zeros == 0x3939393939393939);

void put_eight(char* out, std::uint64_t v) noexcept {
  const std::uint64_t word = eight_digit_values(v) + ascii_zeros;
  std::memcpy(out, &word, 8);
}

// v < 10^8 without leading zeros: stores eight bytes, returns the end of the digits.
char* put_up_to_eight(char* out, std::uint64_t v) noexcept {
  if (v == 0) {
    *out = '0';
    return out + 1;
  }
  const std::uint64_t values = eight_digit_values(v);
  const int leading = std::countr_zero(values) / 8;  // zero digits before the first
  const std::uint64_t word = (values >> (8 * leading)) + ascii_zeros;
  std::memcpy(out, &word, 8);
  return out + 8 - leading;
}

// The decimal digits of v, storing up to 24 bytes.
char* put_digits(char* out, std::uint64_t v) noexcept {
  constexpr std::uint64_t e8 = 100000000;
  if (v < e8) return put_up_to_eight(out, v);
  if (v < e8 * e8) {
    out = put_up_to_eight(out, v / e8);
    put_eight(out, v % e8);
    return out + 8;
  }
  out = put_up_to_eight(out, v / (e8 * e8));
  v %= e8 * e8;
  put_eight(out, v / e8);
  put_eight(out + 8, v % e8);
  return out + 16;
}

// Lays out shortest digits (`length` of them at `digits`, which has `block` bytes
// more readable) scaled so that the value is 0.d1d2d3... * 10^point, choosing
// plain decimals for moderate magnitudes and scientific notation otherwise (the
// layout replies and reasons share). With the sign before it, a double's text is
// at most 24 bytes; the blocks write at most 1 + 16 + 1 + `block` bytes of room.
char* lay_out(char* out, const char* digits, int length, int point) noexcept {
  if (point >= length && point <= 16) {
    copy_block(out, digits);
    std::memcpy(out + length, "0000000000000000", 16);
    std::memcpy(out + point, ".0", 2);
    return out + point + 2;
  }
  if (point > 0 && point <= 16) {
    copy_block(out, digits);
    out[point] = '.';
    copy_block(out + point + 1, digits + point);
    return out + length + 1;
  }
  if (point > -5 && point <= 0) {
    std::memcpy(out, "0.000000", 8);
    copy_block(out + 2 - point, digits);
    return out + 2 - point + length;
  }
  *out++ = digits[0];
  if (length > 1) {
    *out = '.';
    copy_block(out + 1, digits + 1);
    out += length;
  }
  *out++ = 'e';
  return std::to_chars(out, out + 8, point - 1).ptr;
}

static_assert(max_number_text >= 1 + 16 + 1 + block);

// A decimal digits * 10^-scale.
struct Decimal {
  std::uint64_t digits;
  int scale;
};

// 10^k for the scales short_decimal tries.
inline constexpr int largest_scale = 21;
constexpr auto powers_of_ten = [] {
  std::array<unsigned __int128, largest_scale + 1> table{};
  unsigned __int128 power = 1;
  for (auto& p : table) {
    p = power;
    power *= 10;
  }
  return table;
}();

// The decimals of one scale k (the multiples of 10^-k) against the rounding
// interval of the binary value c * 2^-s: whether one lies strictly inside it, and
// then the nearest such one; `unsure` when the two nearest lie at the same
// distance, a tie left to the library.
//
// In units of 10^-k * 2^-s the value is c * 10^k, a binary step is 10^k, and the
// interval reaches half a step up and down (a quarter step down when the value is
// the smallest of its binade); distances are compared four times over. `Word`
// holds 2^(s + 2), 2 * 10^k and the digits.
enum class Reach : std::uint8_t { none, found, unsure };

// `scaled` is c * 10^k, `one` is 2^s.
template <class Word, class Scaled>
Reach judge(Scaled scaled, int s, Word one, Word step, bool lower_closer, std::uint64_t& digits) noexcept {
  const auto below = static_cast<Word>(scaled >> s);  // the decimal at or below the value
  const Word down4 = (static_cast<Word>(scaled) & (one - 1)) << 2;  // its distance
  const Word up4 = (one << 2) - down4;  // the distance of the one above
  const bool below_inside = down4 < (lower_closer ? step : 2 * step);
  const bool above_inside = down4 != 0 && up4 < 2 * step;
  if (!below_inside && !above_inside) return Reach::none;
  if (below_inside && above_inside && down4 == up4) return Reach::unsure;
  const Word chosen = below_inside && (!above_inside || down4 < up4) ? below : below + 1;
  if constexpr (sizeof(Word) > sizeof(std::uint64_t)) {
    if (chosen > Word{std::numeric_limits<std::uint64_t>::max()}) return Reach::unsure;
  }
  digits = static_cast<std::uint64_t>(chosen);
  return Reach::found;
}

template <class Word>
Reach reach(std::uint64_t c, int s, bool lower_closer, int k, std::uint64_t& digits) noexcept {
  const auto step = static_cast<Word>(powers_of_ten[static_cast<std::size_t>(k)]);
  return judge<Word>(static_cast<unsigned __int128>(c) * step, s, Word{1} << s, step, lower_closer, digits);
}

// The shortest decimal that reads back as c * 2^-s, the nearest to it of those as
// short: the nearest decimal of the smallest scale that reaches strictly inside
// the value's rounding interval (a decimal that does so reaches at every larger
// scale as well, so the scale can be searched). Scales up to `largest` are tried,
// which must be at most s: an end of the interval has s + 1 or s + 2 decimal
// places, so up to s the ends (which belong to the interval when c is even) are
// never decimals of the scale, and leaving them out changes nothing. None when the
// library must decide: no scale up to `largest` reaches, or a tie.
template <class Word>
std::optional<Decimal> short_decimal(std::uint64_t c, int s, bool lower_closer, int largest) noexcept {
  std::uint64_t digits = 0;
  // Short decimals are the common case, and they end within a few scales: those
  // are tried from the top down, in one word while c * 10^k fits, and when none
  // reaches at the top, none below does either.
  constexpr int short_scales = 4;
  static_assert(std::numeric_limits<std::uint64_t>::max() / 1000 >= std::uint64_t{1} << 53);
  const auto at_short_scale = [&](int k) {
    if constexpr (sizeof(Word) == sizeof(std::uint64_t)) {
      const auto step = static_cast<std::uint64_t>(powers_of_ten[static_cast<std::size_t>(k)]);
      return judge<Word>(c * step, s, Word{1} << s, step, lower_closer, digits);
    } else {
      return reach<Word>(c, s, lower_closer, k, digits);
    }
  };
  const int short_top = std::min(short_scales - 1, largest);
  switch (at_short_scale(short_top)) {
    case Reach::none: break;
    case Reach::found: {
      Decimal best{digits, short_top};
      for (int k = short_top - 1; k >= 0; --k) {
        switch (at_short_scale(k)) {
          case Reach::none: return best;
          case Reach::found: best = Decimal{digits, k}; break;
          case Reach::unsure: return std::nullopt;
        }
      }
      return best;
    }
    case Reach::unsure: return std::nullopt;
  }
  int low = short_top + 1;  // the smallest scale not yet ruled out
  // From the scale where the interval is a step of 10^-k wide on, a decimal
  // certainly lies inside (two on when the interval is lopsided); the answer of a
  // value with many digits is that scale or the one before, which are tried first.
  const int certain = ((s * 78913) >> 18) + 1 + (lower_closer ? 1 : 0);  // floor(s * log10(2)) + 1
  int high = std::min(certain, largest);
  if (high < low || reach<Word>(c, s, lower_closer, high, digits) != Reach::found) return std::nullopt;
  std::uint64_t high_digits = digits;
  int probe = high - 1;
  while (low < high) {
    switch (reach<Word>(c, s, lower_closer, probe, digits)) {
      case Reach::none: low = probe + 1; break;
      case Reach::found:
        high = probe;
        high_digits = digits;
        break;
      case Reach::unsure: return std::nullopt;
    }
    probe = (low + high) / 2;
  }
  return Decimal{high_digits, high};
}

// A finite nonzero value's shortest digits as short_decimal finds them: false when
// the value lies outside its range or the library must decide.
template <class Float>
bool shortest_from_binary(Float value, Decimal& decimal) noexcept {
  using Bits = std::conditional_t<sizeof(Float) == 8, std::uint64_t, std::uint32_t>;
  constexpr int fraction_bits = std::numeric_limits<Float>::digits - 1;
  constexpr int bias = std::numeric_limits<Float>::max_exponent - 1;
  constexpr Bits exponent_mask = (Bits{1} << (sizeof(Float) * 8 - 1 - fraction_bits)) - 1;
  const auto bits = std::bit_cast<Bits>(value);
  const auto fraction = static_cast<std::uint64_t>(bits & ((Bits{1} << fraction_bits) - 1));
  const int biased = static_cast<int>((bits >> fraction_bits) & exponent_mask);
  if (biased == 0) return false;  // subnormal
  const int s = bias + fraction_bits - biased;
  if (s < 0 || s > 120) return false;
  const std::uint64_t c = fraction | (std::uint64_t{1} << fraction_bits);
  const bool lower_closer = fraction == 0 && biased > 1;
  // In one word up to 2^60 and 10^18; in two up to 10^21 (about 1e-5 with all of
  // a double's digits).
  const std::optional<Decimal> found = s <= 60 ? short_decimal<std::uint64_t>(c, s, lower_closer, std::min(s, 18))
                                               : short_decimal<unsigned __int128>(c, s, lower_closer, largest_scale);
  if (!found) return false;
  decimal = *found;
  return true;
}

template <class Float>
char* write_floating(char* out, Float value) noexcept {
  if (value == 0) {
    if (std::signbit(value)) {
      std::memcpy(out, "-0.0", 4);
      return out + 4;
    }
    std::memcpy(out, "0.0", 3);
    return out + 3;
  }
  char buf[64];
  if (Decimal decimal; shortest_from_binary(value, decimal)) {
    if (std::signbit(value)) *out++ = '-';
    const char* end = put_digits(buf, decimal.digits);
    const int length = static_cast<int>(end - buf);
    // Only scale 0 can leave zeros at the end (at a larger scale, a tenth of the
    // digits would have reached already).
    while (end[-1] == '0') --end;
    return lay_out(out, buf, static_cast<int>(end - buf), length - decimal.scale);
  }
  // Shortest round-trip digits in scientific form: "-d.ddde+XX", the exponent
  // always signed and of two digits at least.
  const char* const end = std::to_chars(buf, buf + 40, value, std::chars_format::scientific).ptr;
  char* p = buf;
  if (*p == '-') {
    *out++ = '-';
    ++p;
  }
  // The digits without the point: the first moves onto the point.
  const char* digits = p;
  int length = 1;
  char* e = p + 1;
  if (*e == '.') {
    p[1] = p[0];
    ++e;
    while (*e != 'e') ++e;
    digits = p + 1;
    length = static_cast<int>(e - p - 1);
  }
  const bool exponent_negative = e[1] == '-';
  int exponent = 0;
  for (const char* d = e + 2; d < end; ++d) exponent = exponent * 10 + (*d - '0');
  return lay_out(out, digits, length, (exponent_negative ? -exponent : exponent) + 1);
}

}  // namespace

char* write_double(char* out, double value) noexcept { return write_floating(out, value); }

char* write_decimal(char* out, std::uint64_t value) noexcept { return put_digits(out, value); }

char* write_decimal(char* out, std::int64_t value) noexcept {
  if (value >= 0) return put_digits(out, static_cast<std::uint64_t>(value));
  *out = '-';
  return put_digits(out + 1, std::uint64_t{0} - static_cast<std::uint64_t>(value));
}

void append_double(std::string& out, double value) {
  char buf[max_number_text];
  out.append(buf, write_floating(buf, value));
}

void append_float(std::string& out, float value) {
  char buf[max_number_text];
  out.append(buf, write_floating(buf, value));
}

std::string format_double(double value) {
  std::string out;
  append_double(out, value);
  return out;
}

void append_decimal(std::string& out, std::uint64_t value) {
  char buf[max_number_text];
  out.append(buf, write_decimal(buf, value));
}

void append_decimal(std::string& out, std::int64_t value) {
  char buf[max_number_text];
  out.append(buf, write_decimal(buf, value));
}

void append_decimal(std::string& out, unsigned __int128 value) {
  char buf[40];
  char* p = buf + sizeof buf;
  do {
    *--p = static_cast<char>('0' + static_cast<int>(value % 10));
    value /= 10;
  } while (value != 0);
  out.append(p, buf + sizeof buf);
}

}  // namespace tavro::json
