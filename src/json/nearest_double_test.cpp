#include "json/nearest_double.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace tavro::json {
namespace {

// The library's correctly rounded reading of digits * 10^exponent.
double library_double(std::uint64_t digits, std::int64_t exponent) {
  const std::string text = std::to_string(digits) + "e" + std::to_string(exponent);
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

struct DecimalCase {
  std::uint64_t digits;
  std::int64_t exponent;
  double expected;
};

class NearestDoubleCases : public testing::TestWithParam<DecimalCase> {};

TEST_P(NearestDoubleCases, GivesTheCorrectlyRoundedDouble) {
  const auto value = nearest_double(GetParam().digits, GetParam().exponent);
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(std::bit_cast<std::uint64_t>(*value), std::bit_cast<std::uint64_t>(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Decimals, NearestDoubleCases,
    testing::Values(DecimalCase{1, 0, 1.0}, DecimalCase{1, -1, 0.1}, DecimalCase{3, -1, 0.3},
                    DecimalCase{25, -1, 2.5},
                    // Halfway between 2^53 and 2^53 + 2: the even one.
                    DecimalCase{9007199254740993, 0, 9007199254740992.0},
                    DecimalCase{9007199254740995, 0, 9007199254740996.0},
                    DecimalCase{1, 23, 1e23}, DecimalCase{17976931348623157, 292, 1.7976931348623157e308},
                    DecimalCase{22250738585072014, -324, 2.2250738585072014e-308},
                    DecimalCase{22057047724881136, -14, 220.57047724881136}),
    [](const testing::TestParamInfo<DecimalCase>& info) { return "case" + std::to_string(info.index); });

struct UndecidedCase {
  std::uint64_t digits;
  std::int64_t exponent;
};

class NearestDoubleUndecided : public testing::TestWithParam<UndecidedCase> {};

TEST_P(NearestDoubleUndecided, LeavesTheNumberToTheLibrary) {
  EXPECT_FALSE(nearest_double(GetParam().digits, GetParam().exponent).has_value());
}

INSTANTIATE_TEST_SUITE_P(Decimals, NearestDoubleUndecided,
                         testing::Values(UndecidedCase{0, 0}, UndecidedCase{1, 309}, UndecidedCase{1, -343},
                                         UndecidedCase{17976931348623159, 292},  // rounds to infinity
                                         UndecidedCase{1, -310},                 // below the normal range
                                         UndecidedCase{49, -325},
                                         UndecidedCase{9999999999999999999u, -342}),
                         [](const testing::TestParamInfo<UndecidedCase>& info) {
                           return "case" + std::to_string(info.index);
                         });

// Random decimals of 1 to 19 digits over the whole exponent range, and the shortest
// forms of random doubles: every answer matches the library, and answers are the
// rule rather than the exception.
TEST(NearestDouble, AgreesWithTheLibraryOverTheWholeRange) {
  std::mt19937_64 rng(7);
  int answered = 0;
  int tried = 0;
  for (int i = 0; i < 200000; ++i) {
    std::uint64_t digits = rng() % 10'000'000'000'000'000'000u;
    digits >>= rng() % 64;
    const std::int64_t exponent = -342 + static_cast<std::int64_t>(rng() % (308 + 342 + 1));
    const double expected = library_double(digits, exponent);
    const auto value = nearest_double(digits, exponent);
    ++tried;
    if (!value) continue;
    ++answered;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(*value), std::bit_cast<std::uint64_t>(expected))
        << digits << "e" << exponent;
  }
  for (int i = 0; i < 200000; ++i) {
    const auto bits = rng() & 0x7FEF'FFFF'FFFF'FFFFu;  // finite, non-negative
    const double sample = std::bit_cast<double>(bits);
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, sample, std::chars_format::scientific);
    std::string text(buffer, written.ptr);
    const std::size_t e = text.find('e');
    std::string mantissa = text.substr(0, e);
    std::int64_t exponent = std::stoll(text.substr(e + 1));
    if (const std::size_t point = mantissa.find('.'); point != std::string::npos) {
      exponent -= static_cast<std::int64_t>(mantissa.size() - point - 1);
      mantissa.erase(point, 1);
    }
    const auto value = nearest_double(std::stoull(mantissa), exponent);
    ++tried;
    if (!value) continue;
    ++answered;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(*value), bits) << text;
  }
  // Zeros, subnormals, infinities and out-of-table exponents make up about a tenth.
  EXPECT_GT(answered, tried * 8 / 10);
}

// Decimals exactly halfway between two doubles, m + 1/2 ulp written out in full:
// ties go to the even neighbour, and one unit more or less in the last digit goes
// to the nearer one.
TEST(NearestDouble, HalfwayDecimalsTieToEven) {
  std::mt19937_64 rng(11);
  int answered = 0;
  for (int i = 0; i < 20000; ++i) {
    // (2m + 1) * 2^(k - 1) for a 53-bit m and small k: an integer of up to 19 digits.
    const std::uint64_t m = (std::uint64_t{1} << 52) | (rng() >> 12);
    const int k = static_cast<int>(rng() % 11);
    const unsigned __int128 halfway = static_cast<unsigned __int128>(2 * m + 1) << k;
    if (halfway >= 10'000'000'000'000'000'000u) continue;
    for (std::uint64_t nudge : {std::uint64_t{0}, std::uint64_t{1}}) {
      const auto digits = static_cast<std::uint64_t>(halfway) - nudge;
      const auto value = nearest_double(digits, 0);
      if (!value) continue;
      ++answered;
      ASSERT_EQ(std::bit_cast<std::uint64_t>(*value), std::bit_cast<std::uint64_t>(library_double(digits, 0))) << digits;
    }
    // And (2m + 1) / 2^j written with j decimals: (2m + 1) * 5^j * 10^-j.
    unsigned __int128 scaled = 2 * m + 1;
    const int places = static_cast<int>(rng() % 4);
    int j = 0;
    while (j < places && scaled * 5 < 10'000'000'000'000'000'000u) {
      scaled *= 5;
      ++j;
    }
    const auto digits = static_cast<std::uint64_t>(scaled);
    if (const auto value = nearest_double(digits, -j)) {
      ++answered;
      ASSERT_EQ(std::bit_cast<std::uint64_t>(*value), std::bit_cast<std::uint64_t>(library_double(digits, -j)))
          << digits << "e-" << j;
    }
  }
  EXPECT_GT(answered, 20000);
}

}  // namespace
}  // namespace tavro::json
