/*
 * Checks the JSON parser from outside: texts go through parse_value or read_value, and the result
 * is compared by number kind, exact double bits, key order, decoded text or rewritten form. Number
 * conversion takes the largest share: a table fixes which kind a text yields, then seeded random
 * decimals are gathered in one vector and compared bit for bit with std::from_chars. The remaining
 * tests cover objects, escapes, nesting, where a reader stops after one value, and building an
 * object from loose members.
 */
#include "json/parse.h"
#include "json/writer.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace tavro::json {
namespace {

struct NumberCase {
  const char* text;
  Number expected;
};

class NumberKinds : public testing::TestWithParam<NumberCase> {};

// Equality of Number includes the kind, so "1.0" read as the integer 1 would fail here although
// the values agree.
TEST_P(NumberKinds, TextFixesTheKind) {
  auto value = parse_value(GetParam().text);
  ASSERT_TRUE(value) << value.error().message();
  ASSERT_TRUE(value->is_number());
  EXPECT_EQ(value->as_number(), GetParam().expected);
}

// The pairs straddle the integer limits: 2^64 - 1 is still unsigned and 2^64 becomes a double, as
// does anything below -2^63. A point or exponent makes a double even of a whole number, as in
// "5e0", and "1e-400" underflows to 0.0 without an error. Cases are named by index because
// GoogleTest names cannot hold points or signs.
INSTANTIATE_TEST_SUITE_P(
    Numbers, NumberKinds,
    testing::Values(NumberCase{"0", Number::from_unsigned(0)},
                    NumberCase{"18446744073709551615", Number::from_unsigned(18446744073709551615u)},
                    NumberCase{"18446744073709551616", Number::from_double(18446744073709551616.0)},
                    NumberCase{"-1", Number::from_signed(-1)},
                    NumberCase{"-9223372036854775808", Number::from_signed(std::numeric_limits<std::int64_t>::min())},
                    NumberCase{"-9223372036854775809", Number::from_double(-9223372036854775809.0)},
                    NumberCase{"1.0", Number::from_double(1.0)},
                    NumberCase{"5e0", Number::from_double(5.0)},
                    NumberCase{"0.1", Number::from_double(0.1)},
                    NumberCase{"2.5E-3", Number::from_double(0.0025)},
                    NumberCase{"1e-400", Number::from_double(0.0)},
                    NumberCase{"1.7976931348623157e308", Number::from_double(1.7976931348623157e308)}),
    [](const testing::TestParamInfo<NumberCase>& info) { return "case" + std::to_string(info.index); });

// Short decimals are converted without the library parser; the result must still be
// the correctly rounded double that std::from_chars gives.
TEST(ParseValue, DecimalsReadAsTheCorrectlyRoundedDouble) {
  // One generator with a fixed seed feeds the loops in turn, so adding or removing a draw in one
  // loop changes the texts of the later ones.
  std::mt19937_64 rng(42);
  // Several of these sit on rounding edges: 9007199254740993.0 is 2^53 + 1, a tie that goes down
  // to the even 2^53, and 1e22 is the largest power of ten a double holds exactly, which 1e23 is
  // not.
  std::vector<std::string> texts = {"0.1", "0.3", "-0.0", "9007199254740993.0", "9007199254740992.5",
                                    "123456789012345678.9", "1e22", "1e23", "4.35e-22", "0.0000000000000000000001",
                                    "8.98846567431158e307", "1234.5e-3", "5E+2", "2.2250738585072014e-308",
                                    "18014398509481986.0", "922337203685477683.2e1", "1.8014398509481986e16"};
  // Around the 19 digits and the 2^53 and 10^22 bounds of the short path.
  for (int i = 0; i < 20000; ++i) {
    // The remainder is taken before the shift, so the integer part has 1 to 17 digits, with short
    // ones and zero well represented.
    std::string text = rng() % 2 ? "-" : "";
    text += std::to_string(rng() % 100'000'000'000'000'000u >> (rng() % 64)) + ".";
    for (std::size_t n = 1 + rng() % 12; n > 0; --n) text += static_cast<char>('0' + rng() % 10);
    if (rng() % 2) text += "e" + std::to_string(static_cast<int>(rng() % 60) - 30);
    texts.push_back(text);
  }
  // Up to 19 digits beyond 2^53 with small exponents, the extended-precision path.
  for (int i = 0; i < 20000; ++i) {
    const std::string digits = std::to_string(rng() % 10'000'000'000'000'000'000u);
    const std::size_t point = rng() % (digits.size() + 1);
    // The appended zero keeps a digit after the point when point equals the digit count: "123"
    // becomes "123.0". The line below covers the other end, where ".1230" needs a leading zero to
    // be valid JSON.
    std::string text = digits.substr(0, point) + "." + digits.substr(point) + "0";
    if (point == 0) text = "0" + text;
    if (rng() % 2) text += "e" + std::to_string(static_cast<int>(rng() % 56) - 28);
    texts.push_back(text);
  }
  // Shortest forms of doubles, and fractions of 17 to 19 digits: quotients taken
  // with a rounded reciprocal.
  std::uniform_real_distribution<double> sample(-1000.0, 1000.0);
  for (int i = 0; i < 20000; ++i) {
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, sample(rng));
    texts.emplace_back(buffer, written.ptr);
    std::string digits = std::to_string(1'000'000'000'000'000'000u + rng() % 9'000'000'000'000'000'000u);
    // The number starts with exactly 19 digits, so cutting it to 17, 18 or 19 needs no padding.
    // The point then falls between two digits, never at an end.
    digits.resize(17 + rng() % 3);
    const std::size_t point = 1 + rng() % (digits.size() - 1);
    texts.push_back(digits.substr(0, point) + "." + digits.substr(point));
  }
  // 1 to 20 digits with exponents over the whole range of doubles, below it too:
  // the power-of-five path, and the library where that path cannot decide.
  for (int i = 0; i < 20000; ++i) {
    const std::string digits = std::to_string(rng() % 10'000'000'000'000'000'000u >> (rng() % 60));
    const std::size_t point = 1 + rng() % digits.size();
    std::string text = digits.substr(0, point) + "." + digits.substr(point) + "1";
    // Exponents run from -345 to 288. With at most 19 digits before the point the value stays
    // below 1e307, so none overflows, while the lowest exponents underflow to zero.
    text += "e" + std::to_string(static_cast<int>(rng() % 634) - 345);  // up to 1e307
    texts.push_back(text);
  }
  // Exactly halfway between two doubles: ties go to the even one.
  for (int i = 0; i < 2000; ++i) {
    // For a full 53-bit integer the shift of at least 1 makes the gap to the next double at least
    // 2, so its half is a whole number. With 2^52 shifted by 1, below is 9007199254740992, the
    // next double ends in 994, and halfway is 9007199254740993.
    const double below = std::ldexp(static_cast<double>(rng() >> 11), 1 + static_cast<int>(rng() % 10));
    const auto halfway = static_cast<std::uint64_t>(below) + (static_cast<std::uint64_t>(std::nextafter(below, 2 * below)) -
                                                             static_cast<std::uint64_t>(below)) / 2;
    if (halfway >= 10'000'000'000'000'000'000u) continue;
    const std::string digits = std::to_string(halfway);
    // The same value is spelled several ways, such as 9007199254740993e0, 900719925474099.3e1 and
    // 0.9007199254740993e16. The e0 is needed, since bare digits would be read as an integer.
    texts.push_back(digits + "e0");
    texts.push_back(digits.substr(0, digits.size() - 1) + "." + digits.back() + "e1");
    texts.push_back("0." + digits + "e" + std::to_string(digits.size()));
    // Two more zeros on at most 17 digits keep the text within 19 digits.
    if (digits.size() <= 17) texts.push_back(digits + ".00");
  }
  // Halfway with a fraction: (2m + 1) / 2^k for a 53-bit m, written exactly.
  for (int i = 0; i < 4000; ++i) {
    const int k = 2 + static_cast<int>(rng() % 3);
    // Dividing by 2^k equals multiplying by 5^k and moving the point k places left, so the decimal
    // is exact: 3 / 2^2 becomes 3 * 25 = 75, written with two decimals. When m has 53 bits, 2m + 1
    // needs 54 and lies midway between two doubles.
    unsigned __int128 scaled = 2 * static_cast<unsigned __int128>(rng() >> (11 + rng() % 8)) + 1;
    for (int j = 0; j < k; ++j) scaled *= 5;
    if (scaled >= 10'000'000'000'000'000'000u) continue;
    std::string digits = std::to_string(static_cast<std::uint64_t>(scaled));
    // Without more than k digits nothing would be left before the point, and the text would not be
    // valid JSON.
    if (digits.size() <= static_cast<std::size_t>(k)) continue;
    texts.push_back(digits.substr(0, digits.size() - k) + "." + digits.substr(digits.size() - k));
  }
  for (const std::string& text : texts) {
    // The zero matters: when a text underflows, from_chars reports out of range and leaves its
    // output unmodified, so this initial value is the expected result.
    double expected = 0;
    std::from_chars(text.data(), text.data() + text.size(), expected);
    auto value = parse_value(text);
    ASSERT_TRUE(value) << text << ": " << value.error().message();
    ASSERT_EQ(value->as_number().kind(), Number::Kind::floating_point) << text;
    // Comparing bits also tells -0.0 from 0.0, which == would treat as equal.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(value->as_number().as_double()), std::bit_cast<std::uint64_t>(expected))
        << text;
  }
}

// An integer has no negative zero, so "-0" must become a double to keep its sign; signbit is
// checked because -0.0 == 0.0.
TEST(ParseValue, MinusZeroIsFloatingPoint) {
  auto value = parse_value("-0");
  ASSERT_TRUE(value);
  ASSERT_EQ(value->as_number().kind(), Number::Kind::floating_point);
  EXPECT_TRUE(std::signbit(value->as_number().as_double()));
}

// Order is by byte value, not alphabetical: "Z" (0x5A) precedes "a" (0x61), and "install-mode"
// precedes "installMode" because '-' (0x2D) is below 'M' (0x4D).
TEST(ParseValue, ObjectKeepsEachKeyOnceInByteOrderWithTheLastValue) {
  auto value = parse_value(R"({"b":1,"installMode":2,"a":3,"b":4,"Z":5,"install-mode":6})");
  ASSERT_TRUE(value);
  std::string keys;
  for (const Member& member : value->as_object()) keys += member.key.str() + " ";
  EXPECT_EQ(keys, "Z a b install-mode installMode ");
  ASSERT_NE(value->find("b"), nullptr);
  EXPECT_EQ(*value->find("b"), Value(4));
  EXPECT_EQ(value->find("c"), nullptr);
}

// The raw string hands the escapes to the parser undecoded. The key must be found by its decoded
// form "ab", and the surrogate pair d83d de00 must join into one four-byte UTF-8 character.
TEST(ParseValue, KeysAndTextsHaveTheirEscapesResolved) {
  auto value = parse_value(R"({"\u0061\u0062":"x\ty\u00e9\ud83d\ude00\/"})");
  ASSERT_TRUE(value);
  ASSERT_NE(value->find("ab"), nullptr);
  EXPECT_EQ(value->find("ab")->as_string(), "x\ty\xC3\xA9\xF0\x9F\x98\x80/");
}

TEST(ParseValue, BuildsNestedStructure) {
  auto value = parse_value(R"([null,true,"s",[],{"k":[1,-2,0.5]}])");
  ASSERT_TRUE(value);
  Object inner;
  inner.insert_or_assign("k", Value(Array{Value(1), Value(-2), Value(0.5)}));
  const Value expected(Array{Value(), Value(true), Value("s"), Value(Array{}), Value(std::move(inner))});
  EXPECT_EQ(*value, expected);
}

// The reader stops at offset 3, right after the bracket. Only finish() objects to the rest, and it
// counts columns from 1 past the space, hence column 5.
TEST(ParseValue, ReadValueLeavesTheReaderAfterTheValue) {
  TextReader reader("[1] tail");
  auto value = read_value(reader);
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, Value(Array{Value(1)}));
  EXPECT_EQ(reader.offset(), 3u);
  EXPECT_EQ(reader.finish().error().message(), "trailing characters at line 1 column 5");
}

TEST(ObjectFromMembers, SortsAndKeepsTheLastOfRepeatedKeys) {
  std::vector<Member> members;
  members.push_back({"b", Value(1)});
  members.push_back({"a", Value(2)});
  members.push_back({"b", Value(3)});
  members.push_back({"a", Value(4)});
  const Object object = Object::from_members(std::move(members));
  ASSERT_EQ(object.size(), 2u);
  EXPECT_EQ(object.begin()->key, "a");
  EXPECT_EQ(*object.find("a"), Value(4));
  EXPECT_EQ(*object.find("b"), Value(3));
}

}  // namespace
}  // namespace tavro::json

namespace tavro::json {
namespace {

// Aims at the parser's memo of two key orders per key count. The third object, with "b" twice,
// replaces the first shape, and the fourth must be sorted anew and replaces the second; the sixth
// then reuses the fourth's order with its own values. Three-key objects use separate entries, and
// the long keys hold addresses, so they match no remembered shape.
TEST(ParseValue, ObjectsOfOneDocumentEachKeepTheirOwnOrderAndLastValues) {
  // Shapes repeat, nearly repeat, repeat with a repeated key, and change key count.
  auto value = parse_value(
      R"([{"b":1,"a":2},{"a":3,"b":4},{"b":5,"b":6},{"b":7,"a":8},{"c":9,"a":10,"b":11},{"b":12,"a":13},)"
      R"({"a key longer than fifteen":1,"b":2},{"b":3,"a key longer than fifteen":4},{"b":14,"a":15,"b":16}])");
  ASSERT_TRUE(value);
  EXPECT_EQ(write_value(*value),
            R"([{"a":2,"b":1},{"a":3,"b":4},{"b":6},{"a":8,"b":7},{"a":10,"b":11,"c":9},{"a":13,"b":12},)"
            R"({"a key longer than fifteen":1,"b":2},{"a key longer than fifteen":4,"b":3},{"a":15,"b":16}])");
}

}  // namespace
}  // namespace tavro::json
