#include "json/number.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <charconv>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>

namespace tavro::json {
namespace {

struct FloatCase {
  double value;
  const char* text;
};

class DoubleLayout : public testing::TestWithParam<FloatCase> {};

TEST_P(DoubleLayout, IsShortestWithFractionOrExponent) { EXPECT_EQ(format_double(GetParam().value), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(Doubles, DoubleLayout,
                         testing::Values(FloatCase{0.0, "0.0"}, FloatCase{-0.0, "-0.0"}, FloatCase{1.0, "1.0"},
                                         FloatCase{12.0, "12.0"}, FloatCase{12.5, "12.5"}, FloatCase{0.25, "0.25"},
                                         FloatCase{-3.75, "-3.75"}, FloatCase{0.1, "0.1"},
                                         FloatCase{1.0 / 3.0, "0.3333333333333333"}, FloatCase{1e15, "1000000000000000.0"},
                                         FloatCase{1e16, "1e16"}, FloatCase{1.5e16, "1.5e16"},
                                         FloatCase{123456789.125, "123456789.125"}, FloatCase{1e-5, "0.00001"},
                                         FloatCase{1.5e-7, "1.5e-7"}, FloatCase{1e-7, "1e-7"}, FloatCase{1e300, "1e300"},
                                         FloatCase{5e-324, "5e-324"}, FloatCase{DBL_MAX, "1.7976931348623157e308"},
                                         FloatCase{18446744073709551616.0, "1.8446744073709552e19"}),
                         [](const testing::TestParamInfo<FloatCase>& info) { return "case" + std::to_string(info.index); });

// The significant digits of a text: without sign, point, exponent and the zeros
// before the first digit and after the last.
std::string significant_digits(std::string_view text) {
  std::string digits;
  for (const char c : text.substr(0, text.find('e'))) {
    if (c >= '0' && c <= '9' && !(digits.empty() && c == '0')) digits += c;
  }
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  return digits;
}

// The text of `value` reads back as the same double and has the very digits of
// the library's shortest form, the nearest of the shortest.
void expect_shortest_round_trip(double value) {
  const std::string text = format_double(value);
  double back = 0;
  const auto read = std::from_chars(text.data(), text.data() + text.size(), back);
  ASSERT_EQ(read.ptr, text.data() + text.size()) << text;
  ASSERT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(value)) << text;
  char shortest[32];
  const char* end = std::to_chars(shortest, shortest + sizeof shortest, value, std::chars_format::scientific).ptr;
  ASSERT_EQ(significant_digits(text), significant_digits(std::string_view(shortest, end))) << text;
}

// Random finite doubles of every magnitude and sign.
TEST(DoubleLayout, RandomDoublesReadBackWithTheShortestDigits) {
  std::mt19937_64 rng(5);
  for (int i = 0; i < 100000; ++i) {
    const double value = std::bit_cast<double>(rng());
    if (!std::isfinite(value) || value == 0) continue;
    expect_shortest_round_trip(value);
  }
}

// Doubles drawn the ways documents hold them: short decimals read from text and
// their neighbours, values with all their digits in the ranges written plain,
// powers of two (whose rounding interval is lopsided) and small integers. Each
// text reads back as the same double and has the very digits of the library's
// shortest form, the nearest of the shortest.
TEST(DoubleLayout, DrawnDoublesHaveTheLibrarysShortestDigits) {
  std::mt19937_64 rng(9);
  for (int i = 0; i < 100000; ++i) {
    const int digits = 1 + static_cast<int>(rng() % 17);
    const std::uint64_t limit = static_cast<std::uint64_t>(std::pow(10.0, digits));
    const std::string decimal = std::to_string(rng() % limit) + "e-" + std::to_string(rng() % 24);
    double value = 0;
    std::from_chars(decimal.data(), decimal.data() + decimal.size(), value);
    expect_shortest_round_trip(value);
    expect_shortest_round_trip(std::nextafter(value, 0.0));
    expect_shortest_round_trip(-std::nextafter(value, 1e300));
    const int exponent = -60 + static_cast<int>(rng() % 114);
    expect_shortest_round_trip(std::ldexp(1.0 + static_cast<double>(rng() >> 12) / 0x1p52, exponent));
    expect_shortest_round_trip(std::ldexp(1.0, exponent));
    expect_shortest_round_trip(std::ldexp(static_cast<double>(rng() % 4096), exponent));
    expect_shortest_round_trip(static_cast<double>(rng() >> (rng() % 64)));
  }
}

TEST(FloatLayout, UsesTheShortestDigitsOfTheFloatItself) {
  std::string out;
  append_float(out, 0.1f);
  out += ' ';
  append_float(out, 3.0f);
  out += ' ';
  append_float(out, 1e20f);
  EXPECT_EQ(out, "0.1 3.0 1e20");
}

TEST(Decimal, WritesEveryNumberOfDigits) {
  std::uint64_t power = 1;
  for (int digits = 1; digits <= 20; ++digits) {
    for (const std::uint64_t value : {power, power + 1, power * 2 - 1, digits < 20 ? power * 10 - 1 : ~std::uint64_t{0}}) {
      std::string out;
      append_decimal(out, value);
      EXPECT_EQ(out, std::to_string(value));
      if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        out.clear();
        append_decimal(out, -static_cast<std::int64_t>(value));
        EXPECT_EQ(out, std::to_string(-static_cast<std::int64_t>(value)));
      }
    }
    if (digits < 20) power *= 10;
  }
  std::string zero;
  append_decimal(zero, std::uint64_t{0});
  append_decimal(zero, std::int64_t{0});
  EXPECT_EQ(zero, "00");
}

TEST(Decimal, WritesEveryWidthInFull) {
  std::string out;
  append_decimal(out, std::numeric_limits<std::uint64_t>::max());
  out += ' ';
  append_decimal(out, std::numeric_limits<std::int64_t>::min());
  out += ' ';
  append_decimal(out, ~static_cast<unsigned __int128>(0));
  out += ' ';
  append_decimal(out, static_cast<unsigned __int128>(0));
  EXPECT_EQ(out, "18446744073709551615 -9223372036854775808 340282366920938463463374607431768211455 0");
}

TEST(Number, SignedNonNegativeValuesAreUnsigned) {
  EXPECT_EQ(Number::from_signed(5), Number::from_unsigned(5));
  EXPECT_EQ(Number::from_signed(-5).kind(), Number::Kind::signed_integer);
  EXPECT_NE(Number::from_double(5.0), Number::from_unsigned(5));
  EXPECT_EQ(Number::from_signed(-5).to_double(), -5.0);
}

}  // namespace
}  // namespace tavro::json
