/*
 * Reads JSON by moving one index, pos_, forward over a borrowed view of the text; only strings
 * with escapes are rebuilt, in a scratch buffer. A caller looks at the next byte with peek and
 * then picks the reader for that token. The inline fast paths of the class hand over to the slower
 * functions here with no token consumed, so these can decide again from the same place and name
 * the fault. The string and number scans take a flag that says whether the result is wanted, which
 * lets skipping share its grammar with reading. A failed scan does not rewind pos_.
 */
#include "json/text_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <cmath>
#include <optional>
#include <cstdint>
#include <limits>
#include <system_error>

#include "json/decimal_digits.h"
#include "json/nearest_double.h"
#include "json/reasons.h"
#include "json/syntax_reasons.h"
#include "base/json_quote.h"
#include "base/utf8.h"

namespace tavro::json {
namespace {

using detail::is_decimal_digit;
using detail::scan_digits;

// The value of each hexadecimal digit byte; -1 for every other byte.
constexpr auto hex_values = [] {
  std::array<std::int8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    table[static_cast<std::size_t>(c)] = c >= '0' && c <= '9'   ? static_cast<std::int8_t>(c - '0')
                                         : c >= 'a' && c <= 'f' ? static_cast<std::int8_t>(c - 'a' + 10)
                                         : c >= 'A' && c <= 'F' ? static_cast<std::int8_t>(c - 'A' + 10)
                                                                : std::int8_t{-1};
  }
  return table;
}();

// The cast to unsigned char keeps bytes from 0x80 up from becoming negative indices where char is
// signed.
int hex_value(char c) { return hex_values[static_cast<unsigned char>(c)]; }

// The byte each one-letter escape stands for, by its letter; 0 for every other
// byte ('u' included).
constexpr auto escape_meanings = [] {
  // Zero can mark a missing entry because no one-letter escape stands for a NUL byte.
  std::array<char, 256> table{};
  table['"'] = '"';
  table['\\'] = '\\';
  table['/'] = '/';
  table['b'] = '\b';
  table['f'] = '\f';
  table['n'] = '\n';
  table['r'] = '\r';
  table['t'] = '\t';
  return table;
}();

// `value` with `count` decimal digits appended (at most 19 digits in all, so it
// cannot wrap).
std::uint64_t with_digits(std::uint64_t value, const char* digits, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) value = value * 10 + static_cast<std::uint64_t>(digits[i] - '0');
  return value;
}

// Whether a number text whose double conversion left the range was too large (as
// opposed to too small): the decimal position of its first non-zero digit plus its
// exponent decides.
bool overflows(std::string_view number) {
  if (!number.empty() && number.front() == '-') number.remove_prefix(1);
  std::int64_t exponent = 0;
  const std::size_t e = number.find_first_of("eE");
  if (e != std::string_view::npos) {
    std::string_view exp_text = number.substr(e + 1);
    bool negative = false;
    if (!exp_text.empty() && (exp_text.front() == '+' || exp_text.front() == '-')) {
      negative = exp_text.front() == '-';
      exp_text.remove_prefix(1);
    }
    for (char c : exp_text) {
      // The value stops growing once it reaches 1'000'000'000, so it stays below ten billion and
      // an exponent of any length fits in 64 bits.
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (c - '0');
    }
    if (negative) exponent = -exponent;
    number = number.substr(0, e);
  }
  const std::size_t dot = number.find('.');
  const std::string_view whole = number.substr(0, dot);
  const std::size_t first_nonzero = whole.find_first_not_of('0');
  if (first_nonzero != std::string_view::npos) {
    // The place of the first non-zero digit is the count of whole digits from there on. For
    // `123e400` the sum is 3 + 400, so too large; for `1e-400` it is 1 - 400, so too small.
    return static_cast<std::int64_t>(whole.size() - first_nonzero) + exponent > 0;
  }
  if (dot == std::string_view::npos) return false;
  const std::string_view fraction = number.substr(dot + 1);
  const std::size_t lead = fraction.find_first_not_of('0');
  if (lead == std::string_view::npos) return false;
  // Zeros after the point lower the place: `0.001e400` has a lead of 2, and -2 + 400 is still
  // above zero, so too large.
  return -static_cast<std::int64_t>(lead) + exponent > 0;
}

}  // namespace

// The caller has consumed the first letter, so only the others are compared. `nul` gives the
// end-of-text fault and `nulx` fails at the x. What follows a complete literal is not looked at:
// in `nullx` the x is left for the next step to refuse.
std::expected<void, TextError> TextReader::expect_literal(std::string_view rest) {
  for (char expected : rest) {
    if (pos_ >= text_.size()) return std::unexpected(error_at(text_.size(), std::string(syntax::eof_value)));
    if (text_[pos_] != expected) return std::unexpected(error_at(pos_, std::string(syntax::expected_ident)));
    ++pos_;
  }
  return {};
}

std::expected<void, TextError> TextReader::read_null() {
  ++pos_;
  return expect_literal("ull");
}

std::expected<bool, TextError> TextReader::read_bool() {
  // The first byte alone settles the value, since the caller has seen `t` or `f`; expect_literal
  // then confirms the spelling.
  const bool value = text_[pos_] == 't';
  ++pos_;
  auto ok = expect_literal(value ? std::string_view("rue") : std::string_view("alse"));
  if (!ok) return std::unexpected(std::move(ok.error()));
  return value;
}

// Checks the whole number against the JSON grammar first, gathering its digits on the way, and
// then tries the conversions in turn: 64-bit integers, decimal_double, and std::from_chars for
// what is left. With `convert` false it stops after the grammar and leaves `out` untouched, so a
// skipped number cannot be out of range.
std::expected<void, TextError> TextReader::scan_number_into(bool convert, Number& out) {
  // The scan moves a local index: stores through the text's bytes could otherwise
  // alias pos_ and keep it in memory across the digit loops. pos_ takes the index
  // before every return.
  const std::size_t start = pos_;
  const std::size_t size = text_.size();
  const char* const data = text_.data();
  std::size_t p = pos_;
  auto fail_at = [&](std::size_t at, std::string_view reason) -> std::unexpected<TextError> {
    pos_ = p;
    return std::unexpected(error_at(at, std::string(reason)));
  };
  const bool negative = data[p] == '-';
  if (negative) ++p;
  if (p >= size) return fail_at(size, syntax::eof_value);

  // The digits' value wraps past 19 digits; those numbers take the exact path below.
  std::uint64_t mantissa = 0;
  const std::size_t int_start = p;
  if (data[p] == '0') {
    ++p;
    // A leading zero must stand alone: `01` fails at the 1, while `0` and `0.5` go on.
    if (p < size && is_decimal_digit(data[p])) return fail_at(p, syntax::invalid_number);
  } else if (is_decimal_digit(data[p])) {
    p = scan_digits(data, p, size, mantissa);
  } else {
    return fail_at(p, syntax::invalid_number);
  }
  const std::size_t int_digits = p - int_start;

  std::size_t fraction_start = p;
  std::size_t fraction_digits = 0;
  bool has_exponent = false;
  bool exponent_negative = false;
  std::size_t exponent_start = 0;
  if (p < size && data[p] == '.') {
    ++p;
    fraction_start = p;
    if (p >= size) return fail_at(size, syntax::eof_value);
    if (!is_decimal_digit(data[p])) return fail_at(p, syntax::invalid_number);
    // The fraction's digits continue the integer's; past 19 in all they wrap
    // unused, as above.
    p = scan_digits(data, p, size, mantissa);
    fraction_digits = p - fraction_start;
  }
  if (p < size && (data[p] == 'e' || data[p] == 'E')) {
    has_exponent = true;
    ++p;
    // The sign is consumed in the same step that records it. A digit must follow, so `1e+` is an
    // end-of-text fault and `1e+x` an invalid number.
    if (p < size && (data[p] == '+' || data[p] == '-')) exponent_negative = data[p++] == '-';
    exponent_start = p;
    if (p >= size) return fail_at(size, syntax::eof_value);
    if (!is_decimal_digit(data[p])) return fail_at(p, syntax::invalid_number);
    while (p < size && is_decimal_digit(data[p])) ++p;
  }
  pos_ = p;
  if (!convert) return {};

  // The spelling decides the kind, not the value: `1.0` and `1e2` are whole but become doubles.
  const bool integer = fraction_digits == 0 && !has_exponent;
  // Nineteen digits reach at most 9'999'999'999'999'999'999, which is below 2^64, so mantissa has
  // not wrapped here.
  if (integer && int_digits <= 19) {
    if (!negative) {
      out = Number::from_unsigned(mantissa);
      return {};
    }
    constexpr std::uint64_t min_magnitude = std::uint64_t{1} << 63;
    // An integer zero has no sign, so `-0` is stored as the double -0.0 to keep it.
    if (mantissa == 0) {
      out = Number::from_double(-0.0);
      return {};
    }
    if (mantissa < min_magnitude) {
      out = Number::from_signed(-static_cast<std::int64_t>(mantissa));
      return {};
    }
    // The magnitude 2^63 has no positive std::int64_t, so negating it like the smaller ones would
    // overflow; the minimum is stored directly. Larger negative magnitudes fall through and become
    // doubles.
    if (mantissa == min_magnitude) {
      out = Number::from_signed(std::numeric_limits<std::int64_t>::min());
      return {};
    }
  } else if (integer && int_digits == 20 && !negative) {
    // 2^64 - 1 has 20 digits: the first 19 and the last decide without wrapping.
    const std::uint64_t head = with_digits(0, data + int_start, 19);
    const auto last = static_cast<std::uint64_t>(data[int_start + 19] - '0');
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    // Comparing against the divided limit avoids the wrap. max / 10 is 1'844'674'407'370'955'161
    // and max % 10 is 5, so 18446744073709551615 stays an integer, while 18446744073709551616 goes
    // on to become a double.
    if (head < max / 10 || (head == max / 10 && last <= max % 10)) {
      out = Number::from_unsigned(head * 10 + last);
      return {};
    }
  }
  if (!integer && int_digits + fraction_digits <= 19) {
    // The digits are exact in 64 bits; with an exponent of up to three digits the
    // fast conversions below decide nearly every number.
    const std::uint64_t digits = mantissa;
    std::int64_t exponent = 0;
    bool small_exponent = true;
    if (has_exponent) {
      const std::size_t exponent_digits = pos_ - exponent_start;
      // The written length counts, leading zeros included: `1e0005` has four exponent digits and
      // is left to std::from_chars.
      if (exponent_digits > 3) {
        small_exponent = false;
      } else {
        exponent = static_cast<std::int64_t>(with_digits(0, data + exponent_start, exponent_digits));
        if (exponent_negative) exponent = -exponent;
      }
    }
    // The digits were gathered as if there were no point, so each fraction digit lowers the power
    // of ten by one: `12.34e5` is 1234 with exponent 5 - 2 = 3.
    exponent -= static_cast<std::int64_t>(fraction_digits);
    if (small_exponent) {
      // decimal_double may give no value, and the number then goes on to std::from_chars. The sign
      // is put on afterwards because `digits` holds only the magnitude.
      if (const auto value = decimal_double(digits, exponent)) {
        out = Number::from_double(negative ? -*value : *value);
        return {};
      }
    }
  }
  double value = 0;
  const char* first = data + start;
  const char* last = data + pos_;
  // The general conversion reads the text again from its sign to pos_, a range the scan has
  // already found well formed. It takes numbers with too many digits or a long exponent, and
  // integers that do not fit 64 bits.
  const auto [end, ec] = std::from_chars(first, last, value);
  (void)end;
  // The same error code reports too large and too small, and `value` is left unmodified, so
  // `overflows` has to tell them apart. `1e400` fails at its last byte; `1e-400` becomes a zero
  // that keeps its sign.
  if (ec == std::errc::result_out_of_range) {
    if (overflows(std::string_view(first, static_cast<std::size_t>(last - first)))) {
      return std::unexpected(error_at(pos_ - 1, std::string(syntax::number_out_of_range)));
    }
    value = negative ? -0.0 : 0.0;
  }
  out = Number::from_double(value);
  return {};
}

// Follows the grammar of scan_number_into on a local index, and stores to `out` and pos_ only once
// the number is settled. When it answers false, the caller can therefore start the general path at
// the same byte and get the fault or the value from there.
bool TextReader::read_plain_number(Number& out) noexcept {
  const std::size_t size = text_.size();
  const char* const data = text_.data();
  std::size_t p = pos_;
  const bool negative = data[p] == '-';
  p += negative ? 1 : 0;
  if (p >= size || !is_decimal_digit(data[p])) return false;
  std::uint64_t digits = 0;
  const std::size_t int_start = p;
  if (data[p] != '0') {
    p = scan_digits(data, p, size, digits);
  } else if (++p < size && is_decimal_digit(data[p])) {
    return false;  // a leading zero: the general path says so
  }
  std::size_t count = p - int_start;
  std::int64_t exponent = 0;
  bool integer = true;
  if (p < size && data[p] == '.') {
    const std::size_t fraction_start = ++p;
    if (p >= size || !is_decimal_digit(data[p])) return false;
    p = scan_digits(data, p, size, digits);
    count += p - fraction_start;
    exponent = -static_cast<std::int64_t>(p - fraction_start);
    integer = false;
  }
  // The digits may already have wrapped by now, but with more than 19 of them their value is
  // dropped unused.
  if (count > 19) return false;
  // Setting bit 0x20 turns `E` (0x45) into `e` (0x65), and no third byte maps there, so one
  // comparison covers both letters.
  if (p < size && (data[p] | 0x20) == 'e') {
    ++p;
    const bool exponent_negative = p < size && data[p] == '-';
    if (p < size && (data[p] == '+' || data[p] == '-')) ++p;
    const std::size_t exponent_start = p;
    std::int64_t written = 0;
    while (p < size && is_decimal_digit(data[p])) {
      // Three digits have been read and this is a fourth, so the fast path gives up before
      // `written` can pass 999.
      if (p - exponent_start == 3) return false;
      written = written * 10 + (data[p++] - '0');
    }
    if (p == exponent_start) return false;
    exponent += exponent_negative ? -written : written;
    integer = false;
  }
  if (!integer) {
    const auto value = decimal_double(digits, exponent);
    if (!value) return false;
    out = Number::from_double(negative ? -*value : *value);
  } else if (!negative) {
    out = Number::from_unsigned(digits);
  } else if (digits == 0) {
    out = Number::from_double(-0.0);
  } else if (digits <= std::uint64_t{1} << 63) {
    // Unsigned subtraction wraps by definition, so this also holds at the limit: 0 - 2^63 is again
    // 2^63, which converts to the std::int64_t minimum. For 5 it gives 2^64 - 5, which converts to
    // -5.
    out = Number::from_signed(static_cast<std::int64_t>(0 - digits));
  } else {
    return false;
  }
  pos_ = p;
  return true;
}

// With `convert` false the Number returned is merely the default one, and callers use only the
// success or the fault.
std::expected<Number, TextError> TextReader::scan_number(bool convert) {
  Number number;
  if (auto ok = scan_number_into(convert, number); !ok) return std::unexpected(std::move(ok.error()));
  return number;
}

// Reads four digits as one 16-bit unit, the most significant first. pos_ must stand just behind
// the `u`. For `00e9` the value runs 0, 0, 14 and 14 * 16 + 9 = 233.
std::expected<unsigned, TextError> TextReader::scan_hex4() {
  if (text_.size() - pos_ < 4) {
    pos_ = text_.size();
    return std::unexpected(error_at(text_.size(), std::string(syntax::eof_string)));
  }
  unsigned value = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = hex_value(text_[pos_ + static_cast<std::size_t>(i)]);
    if (digit < 0) {
      // All four bytes are passed before failing, so the error points at the last of them,
      // whichever digit was wrong.
      pos_ += 4;
      return std::unexpected(error_at(pos_ - 1, std::string(syntax::invalid_escape)));
    }
    value = value * 16 + static_cast<unsigned>(digit);
  }
  pos_ += 4;
  return value;
}

// Takes what follows a backslash that scan_string has consumed. With `resolve` set the character
// is appended at resolved_, so the plain bytes before the escape must already be in scratch_.
// Without it, the form of the escape is checked and nothing is stored.
std::expected<void, TextError> TextReader::scan_escape(bool resolve) {
  const std::size_t size = text_.size();
  if (pos_ >= size) return std::unexpected(error_at(size, std::string(syntax::eof_string)));
  const char c = text_[pos_++];
  if (const char simple = escape_meanings[static_cast<unsigned char>(c)]; simple != 0) {
    if (resolve) {
      *resolved_room(1) = simple;
      ++resolved_;
    }
    return {};
  }
  if (c != 'u') return std::unexpected(error_at(pos_ - 1, std::string(syntax::invalid_escape)));
  auto unit = scan_hex4();
  if (!unit) return std::unexpected(std::move(unit.error()));
  if (!resolve) return {};  // a skipped string's code points are not judged
  unsigned cp = *unit;
  // A low surrogate can only be the second half of a pair, so it is refused as the first unit.
  if (cp >= 0xDC00 && cp <= 0xDFFF) {
    return std::unexpected(error_at(pos_ - 1, std::string(syntax::lone_leading_surrogate)));
  }
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    for (char expected : {'\\', 'u'}) {
      if (pos_ >= size) return std::unexpected(error_at(size, std::string(syntax::eof_string)));
      if (text_[pos_] != expected) {
        return std::unexpected(error_at(pos_, std::string(syntax::unexpected_end_of_hex_escape)));
      }
      ++pos_;
    }
    auto low = scan_hex4();
    if (!low) return std::unexpected(std::move(low.error()));
    if (*low < 0xDC00 || *low > 0xDFFF) {
      return std::unexpected(error_at(pos_ - 1, std::string(syntax::lone_leading_surrogate)));
    }
    // Each half carries ten bits above its base. D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200
    // = 0x1F600.
    cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
  }
  resolved_ = static_cast<std::size_t>(base::write_utf8(resolved_room(4), cp) - scratch_.data());
  return {};
}

// At least doubling the size keeps reallocations few when a string has many escapes, and the extra
// 64 bytes stop a small buffer from growing in tiny steps. From an empty buffer, a room of 1 gives
// 65 bytes. resize keeps the bytes resolved so far.
void TextReader::grow_scratch(std::size_t room) {
  scratch_.resize(std::max(2 * scratch_.size(), resolved_ + room + 64));
}

// Works run by run: `chunk` marks where the unescaped bytes not yet copied begin. A string without
// escapes comes back as a view into the text itself, one with escapes as a view into scratch_,
// which the next escaped string overwrites. With `resolve` false the view is empty and only
// success counts.
std::expected<std::string_view, TextError> TextReader::scan_string(bool resolve) {
  ++pos_;  // the opening quote
  const std::size_t size = text_.size();
  const char* data = text_.data();
  std::size_t chunk = pos_;
  bool escaped = false;
  while (true) {
    pos_ = base::json_plain_run_end(data, pos_, size);
    if (pos_ >= size) return std::unexpected(error_at(size, std::string(syntax::eof_string)));
    const unsigned char c = static_cast<unsigned char>(data[pos_]);
    if (c == '"') {
      if (!resolve) {
        ++pos_;
        return std::string_view{};
      }
      std::string_view result;
      if (!escaped) {
        result = text_.substr(chunk, pos_ - chunk);
      } else {
        // The bytes between the last escape and the closing quote are still to be appended; there
        // are none when the string ends with an escape.
        resolve_run(data + chunk, pos_ - chunk);
        result = std::string_view(scratch_.data(), resolved_);
      }
      ++pos_;
      return result;
    }
    if (c == '\\') {
      if (resolve) {
        // The buffer restarts at the first escape of this string, which is when `escaped` is still
        // false. Later escapes must append, or the part already resolved would be lost.
        if (!escaped) resolved_ = 0;
        resolve_run(data + chunk, pos_ - chunk);
      }
      escaped = true;
      ++pos_;
      if (auto ok = scan_escape(resolve); !ok) return std::unexpected(std::move(ok.error()));
      // The next run begins behind the escape, whose written form must not be copied as well.
      chunk = pos_;
      continue;
    }
    if (c < 0x20) return std::unexpected(error_at(pos_, std::string(syntax::control_character)));
    // Letters beyond ASCII tend to come several together: their run is checked
    // here before the plain scan is taken up again.
    const auto* end = reinterpret_cast<const unsigned char*>(data + size);
    do {
      const std::size_t length =
          base::utf8_sequence_length(reinterpret_cast<const unsigned char*>(data + pos_), end);
      // A length of zero means no valid sequence starts here, and the error points at its first
      // byte.
      if (length == 0) return std::unexpected(error_at(pos_, std::string(syntax::invalid_unicode)));
      // Only pos_ moves. `chunk` stays, so these bytes belong to the current run and are copied
      // with it.
      pos_ += length;
    } while (pos_ < size && static_cast<unsigned char>(data[pos_]) >= 0x80);
  }
}

// enter passes whitespace before it tests the depth, so pos_ is on the bracket that would open one
// level too many.
TextError TextReader::depth_exceeded() const { return error_at(pos_, std::string(syntax::recursion_limit)); }

// array_next comes here when next_element gave -1, which leaves a comma unread. The decision is
// therefore made again from the separator on, this time with a reason for each fault.
std::expected<bool, TextError> TextReader::array_next_rest(bool& first) {
  int c = peek();
  if (c == -1) return std::unexpected(error_at(text_.size(), std::string(syntax::eof_list)));
  if (c == ']') {
    ++pos_;
    --depth_;
    return false;
  }
  if (first) {
    first = false;
    return true;
  }
  if (c != ',') return std::unexpected(error_at(pos_, std::string(syntax::expected_list_comma_or_end)));
  ++pos_;
  c = peek();
  // `[1,]` is reported at the bracket rather than at the comma, and `[1,` as a missing value
  // rather than an unfinished list.
  if (c == ']') return std::unexpected(error_at(pos_, std::string(syntax::trailing_comma)));
  if (c == -1) return std::unexpected(error_at(text_.size(), std::string(syntax::eof_value)));
  return true;
}

std::expected<void, TextError> TextReader::array_end_exact() {
  int c = peek();
  if (c == ']') {
    ++pos_;
    --depth_;
    return {};
  }
  if (c == -1) return std::unexpected(error_at(text_.size(), std::string(syntax::eof_list)));
  if (c == ',') {
    // The comma is passed to see what it announces. In `[1,2]`, with only the 1 taken, the error
    // then points at the 2.
    ++pos_;
    c = peek();
    if (c == ']') return std::unexpected(error_at(pos_, std::string(syntax::trailing_comma)));
  }
  return std::unexpected(error_at(pos_, std::string(syntax::trailing_characters)));
}

// object_next_key puts a comma back before coming here, so the separator is judged afresh.
// `{"a":1,}` fails at the brace and `{"a":1,2}` at the 2, since a key must start with a quote.
std::expected<std::optional<std::string_view>, TextError> TextReader::object_next_key_rest(bool& first) {
  int c = peek();
  if (c == -1) return std::unexpected(error_at(text_.size(), std::string(syntax::eof_object)));
  if (c == '}') {
    ++pos_;
    --depth_;
    return std::nullopt;
  }
  if (first) {
    first = false;
    if (c != '"') return std::unexpected(error_at(pos_, std::string(syntax::key_must_be_string)));
  } else {
    if (c != ',') return std::unexpected(error_at(pos_, std::string(syntax::expected_object_comma_or_end)));
    ++pos_;
    c = peek();
    if (c == '}') return std::unexpected(error_at(pos_, std::string(syntax::trailing_comma)));
    if (c == -1) return std::unexpected(error_at(text_.size(), std::string(syntax::eof_value)));
    if (c != '"') return std::unexpected(error_at(pos_, std::string(syntax::key_must_be_string)));
  }
  auto key = scan_string(true);
  if (!key) return std::unexpected(std::move(key.error()));
  return std::optional<std::string_view>(*key);
}

std::expected<void, TextError> TextReader::object_colon_rest() {
  const int c = peek();
  if (c == ':') {
    ++pos_;
    return {};
  }
  // A text that ends after a key, such as `{"a"`, is an unfinished object; another byte in the
  // colon's place is named as such and left unconsumed.
  if (c == -1) return std::unexpected(error_at(text_.size(), std::string(syntax::eof_object)));
  return std::unexpected(error_at(pos_, std::string(syntax::expected_colon)));
}

// `c` must be what peek has just returned, so that pos_ stands on that byte. Strings and numbers
// run through the same scans as reading, but with the result switched off: `1e999` passes, and so
// does an escaped surrogate without its partner.
std::expected<void, TextError> TextReader::skip_scalar(int c) {
  switch (c) {
    case -1: return std::unexpected(error_at(text_.size(), std::string(syntax::eof_value)));
    case 'n': ++pos_; return expect_literal("ull");
    case 't': ++pos_; return expect_literal("rue");
    case 'f': ++pos_; return expect_literal("alse");
    case '"': {
      auto s = scan_string(false);
      if (!s) return std::unexpected(std::move(s.error()));
      return {};
    }
    default: break;
  }
  if (c == '-' || (c >= '0' && c <= '9')) {
    auto n = scan_number(false);
    if (!n) return std::unexpected(std::move(n.error()));
    return {};
  }
  return std::unexpected(error_at(pos_, std::string(syntax::expected_value)));
}

// Keeps the open brackets in nesting_, one byte a level, so deep nesting costs memory rather than
// call stack, and depth_ is left alone. For `[1,{"a":2}]` nesting_ grows to `[` and `[{`, then
// shrinks back to empty.
std::expected<void, TextError> TextReader::skip_value() {
  // An earlier call that failed may have left brackets behind, and they would be taken for
  // enclosing ones here.
  nesting_.clear();
  // Each turn reads one value; after it, the enclosing arrays and objects that end
  // are closed until one of them goes on with a further value.
  while (true) {
    int c = peek();
    if (c == '[' || c == '{') {
      const char close = c == '[' ? ']' : '}';
      ++pos_;
      const int next = peek();
      // An empty array or object is a finished value. It is not put on nesting_, and control goes
      // on to the closing loop below as it does after a scalar.
      if (next == close) {
        ++pos_;
      } else if (next == -1) {
        return std::unexpected(
            error_at(text_.size(), std::string(c == '[' ? syntax::eof_list : syntax::eof_object)));
      } else {
        if (c == '{') {
          if (next != '"') return std::unexpected(error_at(pos_, std::string(syntax::key_must_be_string)));
          // The first key and its colon are consumed here, so the next turn starts at the member's
          // value just as it would at an array element.
          if (auto k = scan_string(false); !k) return std::unexpected(std::move(k.error()));
          if (auto colon = object_colon(); !colon) return std::unexpected(std::move(colon.error()));
        }
        nesting_ += static_cast<char>(c);
        continue;
      }
    } else if (auto ok = skip_scalar(c); !ok) {
      return ok;
    }

    bool more = false;
    // Runs until a comma announces another value or nothing is open any more. In `[[1]]` both
    // closing brackets are taken here, without another turn of the outer loop.
    while (!nesting_.empty() && !more) {
      const bool in_array = nesting_.back() == '[';
      c = peek();
      if (c == ',') {
        ++pos_;
        c = peek();
        if (c == (in_array ? ']' : '}')) return std::unexpected(error_at(pos_, std::string(syntax::trailing_comma)));
        if (c == -1) return std::unexpected(error_at(text_.size(), std::string(syntax::eof_value)));
        if (!in_array) {
          if (c != '"') return std::unexpected(error_at(pos_, std::string(syntax::key_must_be_string)));
          if (auto k = scan_string(false); !k) return std::unexpected(std::move(k.error()));
          if (auto colon = object_colon(); !colon) return std::unexpected(std::move(colon.error()));
        }
        more = true;
      } else if (c == (in_array ? ']' : '}')) {
        ++pos_;
        nesting_.pop_back();
      } else if (c == -1) {
        return std::unexpected(error_at(text_.size(), std::string(in_array ? syntax::eof_list : syntax::eof_object)));
      } else {
        return std::unexpected(error_at(
            pos_, std::string(in_array ? syntax::expected_list_comma_or_end : syntax::expected_object_comma_or_end)));
      }
    }
    // Without a further value nesting_ is empty, so the outermost value is complete. The bytes
    // behind it stay unread.
    if (!more) return {};
  }
}

std::expected<void, TextError> TextReader::finish() {
  if (peek() != -1) return std::unexpected(error_at(pos_, std::string(syntax::trailing_characters)));
  return {};
}

// Sends a scalar through its own reader, so a broken one such as `tru` gives its syntax fault and
// no description. A bracket is consumed without begin_array or begin_object, so depth_ is not
// raised, and array_next or object_next_key must not be used to close it.
std::expected<std::string, TextError> TextReader::describe_next() {
  const int c = peek();
  switch (c) {
    case -1: return std::unexpected(error_at(text_.size(), std::string(syntax::eof_value)));
    case 'n': {
      auto ok = read_null();
      if (!ok) return std::unexpected(std::move(ok.error()));
      return shown_null();
    }
    case 't':
    case 'f': {
      auto b = read_bool();
      if (!b) return std::unexpected(std::move(b.error()));
      return shown_bool(*b);
    }
    case '"': {
      auto s = read_string();
      if (!s) return std::unexpected(std::move(s.error()));
      return shown_string(*s);
    }
    case '[': ++pos_; return std::string("sequence");
    case '{': ++pos_; return std::string("map");
    default: break;
  }
  if (c == '-' || (c >= '0' && c <= '9')) {
    auto n = read_number();
    if (!n) return std::unexpected(std::move(n.error()));
    return shown_number(*n);
  }
  return std::unexpected(error_at(pos_, std::string(syntax::expected_value)));
}

// skip_value alone would accept `1 2`, as it stops behind the 1; finish then fails at the 2. As
// values are skipped and not read, `1e999` passes.
std::expected<void, TextError> check_text(std::string_view text) {
  TextReader reader(text);
  if (auto ok = reader.skip_value(); !ok) return ok;
  return reader.finish();
}

std::size_t nesting_depth(std::string_view text) noexcept {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // Stepping over the byte behind a backslash keeps an escaped quote from ending the string. A
      // backslash as the last byte moves the index past the end, which stops the loop.
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      // The level is raised before the comparison, so the bracket just met is counted: `[[],{}]`
      // goes 1, 2, 1, 2, 1, 0 and gives 2.
      case '{': deepest = std::max(deepest, ++depth); break;
      case ']':
      case '}':
        // The count is unsigned and would wrap below zero, so a closing bracket with nothing open
        // is ignored. The two kinds of bracket are not matched against each other.
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return deepest;
}

}  // namespace tavro::json
