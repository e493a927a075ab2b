#include "json/number.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <limits>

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

TEST(FloatLayout, UsesTheShortestDigitsOfTheFloatItself) {
  std::string out;
  append_float(out, 0.1f);
  out += ' ';
  append_float(out, 3.0f);
  out += ' ';
  append_float(out, 1e20f);
  EXPECT_EQ(out, "0.1 3.0 1e20");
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
