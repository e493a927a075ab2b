/*
 * Holds the JSON checker, the value parser and the token reader to exact results: accept, or
 * refuse with the whole message, line and column. One table of texts runs through check_text and
 * parse_value side by side, so that a drift between the two shows at once. The other tests drive a
 * TextReader token by token, compare its fast number path with the general one, and probe the
 * position and depth helpers. The messages are compared as whole strings, so rewording one means
 * editing its rows.
 */
#include "json/text_reader.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "json/parse.h"

namespace tavro::json {
namespace {

// Each text is judged twice: by the checker (which passes over values) and by the
// value parser (which reads them). They differ only where reading judges more than
// syntax: the range of numbers, the pairing of escaped surrogates, the nesting.
struct SyntaxCase {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // letters, digits and underscores.
  const char* name;
  std::string text;
  std::string checked;  // "" when check_text accepts, else the whole message
  std::string parsed;   // "" when parse_value accepts, else the whole message
};

// GoogleTest finds this by argument lookup when it prints a parameter, so a failing row shows its
// short name and not the raw bytes of the struct.
void PrintTo(const SyntaxCase& c, std::ostream* os) { *os << c.name; }

// Folds a result into one string, so that success and failure are compared with a single expected
// column: success gives an empty string, a fault its full message with the position.
std::string outcome(const std::expected<void, TextError>& r) { return r ? "" : r.error().message(); }
std::string outcome(const std::expected<Value, TextError>& r) { return r ? "" : r.error().message(); }

class Syntax : public testing::TestWithParam<SyntaxCase> {};

TEST_P(Syntax, CheckerAndParserGiveTheReasonAndPosition) {
  const SyntaxCase& c = GetParam();
  EXPECT_EQ(outcome(check_text(c.text)), c.checked);
  EXPECT_EQ(outcome(parse_value(c.text)), c.parsed);
}


const SyntaxCase syntax_cases[] = {
    {"null", "null", "", ""},
    {"flags", "[true,false]", "", ""},
    {"numbers", "[0,-1,1.5,1e5,1E+5,-0.0e-0,123456789012345678901234567890]", "", ""},
    {"empty_containers", "[[],{}]", "", ""},
    {"whitespace_around", " \t\r\n[1 ,\n 2 ]\r\n", "", ""},
    {"nested", R"({"a":{"b":[null,{"c":"d"}]}})", "", ""},
    {"all_escapes", R"("\"\\\/\b\f\n\r\t\u00e9\u0000")", "", ""},
    {"utf8_text", "\"\xC3\xA9\xE6\xBC\xA2\xF0\x9F\x98\x80\"", "", ""},
    {"surrogate_pair", R"("\ud83d\ude00")", "", ""},
    {"empty_text", "", "EOF while parsing a value at line 1 column 0",
     "EOF while parsing a value at line 1 column 0"},
    {"whitespace_only", " \n ", "EOF while parsing a value at line 2 column 1",
     "EOF while parsing a value at line 2 column 1"},
    {"word", "x", "expected value at line 1 column 1", "expected value at line 1 column 1"},
    {"cut_literal", "nul", "EOF while parsing a value at line 1 column 3",
     "EOF while parsing a value at line 1 column 3"},
    {"wrong_literal", "nulx", "expected ident at line 1 column 4", "expected ident at line 1 column 4"},
    {"capital_literal", "True", "expected value at line 1 column 1", "expected value at line 1 column 1"},
    {"second_value", "1 2", "trailing characters at line 1 column 3", "trailing characters at line 1 column 3"},
    {"leading_zero", "01", "invalid number at line 1 column 2", "invalid number at line 1 column 2"},
    {"lone_minus", "-", "EOF while parsing a value at line 1 column 1",
     "EOF while parsing a value at line 1 column 1"},
    {"minus_letter", "-a", "invalid number at line 1 column 2", "invalid number at line 1 column 2"},
    {"bare_point", "1.", "EOF while parsing a value at line 1 column 2",
     "EOF while parsing a value at line 1 column 2"},
    {"point_without_digit", "1.e1", "invalid number at line 1 column 3", "invalid number at line 1 column 3"},
    {"bare_exponent", "1e+", "EOF while parsing a value at line 1 column 3",
     "EOF while parsing a value at line 1 column 3"},
    {"exponent_letter", "1ex", "invalid number at line 1 column 3", "invalid number at line 1 column 3"},
    {"leading_point", ".5", "expected value at line 1 column 1", "expected value at line 1 column 1"},
    {"leading_plus", "+1", "expected value at line 1 column 1", "expected value at line 1 column 1"},
    {"open_list", "[", "EOF while parsing a list at line 1 column 1", "EOF while parsing a list at line 1 column 1"},
    {"list_cut_after_element", "[1", "EOF while parsing a list at line 1 column 2",
     "EOF while parsing a list at line 1 column 2"},
    {"list_cut_after_comma", "[1,", "EOF while parsing a value at line 1 column 3",
     "EOF while parsing a value at line 1 column 3"},
    {"list_trailing_comma", "[1,]", "trailing comma at line 1 column 4", "trailing comma at line 1 column 4"},
    {"list_missing_comma", "[1 2]", "expected `,` or `]` at line 1 column 4",
     "expected `,` or `]` at line 1 column 4"},
    {"list_leading_comma", "[,1]", "expected value at line 1 column 2", "expected value at line 1 column 2"},
    {"open_object", "{", "EOF while parsing an object at line 1 column 1",
     "EOF while parsing an object at line 1 column 1"},
    {"object_cut_after_key", R"({"a")", "EOF while parsing an object at line 1 column 4",
     "EOF while parsing an object at line 1 column 4"},
    {"object_cut_after_colon", R"({"a":)", "EOF while parsing a value at line 1 column 5",
     "EOF while parsing a value at line 1 column 5"},
    {"object_cut_after_value", R"({"a":1)", "EOF while parsing an object at line 1 column 6",
     "EOF while parsing an object at line 1 column 6"},
    {"object_cut_after_comma", R"({"a":1,)", "EOF while parsing a value at line 1 column 7",
     "EOF while parsing a value at line 1 column 7"},
    {"object_trailing_comma", R"({"a":1,})", "trailing comma at line 1 column 8", "trailing comma at line 1 column 8"},
    {"object_missing_colon", R"({"a" 1})", "expected `:` at line 1 column 6", "expected `:` at line 1 column 6"},
    {"object_number_key", "{1:1}", "key must be a string at line 1 column 2",
     "key must be a string at line 1 column 2"},
    {"object_second_number_key", R"({"a":1,2:3})", "key must be a string at line 1 column 8",
     "key must be a string at line 1 column 8"},
    {"object_missing_comma", R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8",
     "expected `,` or `}` at line 1 column 8"},
    {"open_string", "\"abc", "EOF while parsing a string at line 1 column 4",
     "EOF while parsing a string at line 1 column 4"},
    {"unknown_escape", R"("\x")", "invalid escape at line 1 column 3", "invalid escape at line 1 column 3"},
    {"cut_hex_escape", R"("\u12")", "EOF while parsing a string at line 1 column 6",
     "EOF while parsing a string at line 1 column 6"},
    {"bad_hex_escape", R"("\u12zz")", "invalid escape at line 1 column 7", "invalid escape at line 1 column 7"},
    {"tab_in_string", "\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3",
     "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
    {"line_feed_in_string", "\"a\nb\"",
     "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0",
     "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
    {"invalid_byte", "\"\xFF\"", "invalid unicode code point at line 1 column 2",
     "invalid unicode code point at line 1 column 2"},
    {"overlong_form", "\"\xC0\xAF\"", "invalid unicode code point at line 1 column 2",
     "invalid unicode code point at line 1 column 2"},
    {"encoded_surrogate", "\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 2",
     "invalid unicode code point at line 1 column 2"},
    {"beyond_unicode", "\"\xF4\x90\x80\x80\"", "invalid unicode code point at line 1 column 2",
     "invalid unicode code point at line 1 column 2"},
    {"cut_sequence", "[\"a\xE2\x82\"]", "invalid unicode code point at line 1 column 4",
     "invalid unicode code point at line 1 column 4"},
    {"byte_order_mark", "\xEF\xBB\xBF{}", "expected value at line 1 column 1", "expected value at line 1 column 1"},
    {"position_on_third_line", "{\n  \"a\": 1,\n  \"b\" 2\n}", "expected `:` at line 3 column 7",
     "expected `:` at line 3 column 7"},
    {"column_counts_bytes", "[\"\xC3\xA9\", x]", "expected value at line 1 column 8",
     "expected value at line 1 column 8"},
    // Only reading judges these.
    {"number_beyond_double", "[1e400]", "", "number out of range at line 1 column 6"},
    {"negative_beyond_double", "-1e400", "", "number out of range at line 1 column 6"},
    {"long_integer_beyond_double", std::string("1") + std::string(400, '0'), "",
     "number out of range at line 1 column 401"},
    {"underflow_is_zero", "1e-400", "", ""},
    {"lone_high_surrogate", R"("\ud800")", "", "unexpected end of hex escape at line 1 column 8"},
    {"high_surrogate_then_escape", R"("\ud800\n")", "", "unexpected end of hex escape at line 1 column 9"},
    {"lone_low_surrogate", R"("\udc00")", "", "lone leading surrogate in hex escape at line 1 column 7"},
    {"high_surrogate_then_letter", R"("\ud800\u0041")", "", "lone leading surrogate in hex escape at line 1 column 13"},
    {"nesting_128", std::string(128, '[') + std::string(128, ']'), "", ""},
    {"nesting_129", std::string(129, '[') + std::string(129, ']'), "", "recursion limit exceeded at line 1 column 129"},
    {"nesting_10000", std::string(10000, '[') + std::string(10000, ']'), "",
     "recursion limit exceeded at line 1 column 129"},
    {"deep_cut_text", std::string(10000, '['), "EOF while parsing a list at line 1 column 10000",
     "recursion limit exceeded at line 1 column 129"},
};

INSTANTIATE_TEST_SUITE_P(Texts, Syntax, testing::ValuesIn(syntax_cases),
                         [](const testing::TestParamInfo<SyntaxCase>& info) { return std::string(info.param.name); });

// Walks one document in the order a caller must keep: open a container, ask for the next key or
// element, take the colon after a key, then read or skip one value before asking again.
TEST(TextReader, PullsTokensInOrderWithResolvedKeys) {
  // The escape in the first key stands for the letter b, so the key must come back resolved as ab.
  // The blanks at both ends check that peek and finish pass over whitespace.
  TextReader reader(R"( {"a\u0062": [1, "x"], "c": null} )");
  ASSERT_EQ(reader.peek(), '{');
  ASSERT_TRUE(reader.begin_object());
  bool first_member = true;
  auto key = reader.object_next_key(first_member);
  // Two layers: the outer one is empty on a fault in the text, the inner one when the object has
  // ended.
  ASSERT_TRUE(key && *key);
  EXPECT_EQ(**key, "ab");
  ASSERT_TRUE(reader.object_colon());
  ASSERT_TRUE(reader.begin_array());
  bool first_element = true;
  ASSERT_EQ(reader.array_next(first_element), true);
  auto number = reader.read_number();
  ASSERT_TRUE(number);
  EXPECT_EQ(*number, Number::from_unsigned(1));
  ASSERT_EQ(reader.array_next(first_element), true);
  auto text = reader.read_string();
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "x");
  // The call that returns false has also consumed the closing bracket, as the object is asked for
  // its next key straight away.
  ASSERT_EQ(reader.array_next(first_element), false);
  key = reader.object_next_key(first_member);
  ASSERT_TRUE(key && *key);
  EXPECT_EQ(**key, "c");
  ASSERT_TRUE(reader.object_colon());
  ASSERT_TRUE(reader.skip_value());
  key = reader.object_next_key(first_member);
  ASSERT_TRUE(key);
  EXPECT_FALSE(*key);
  EXPECT_TRUE(reader.finish());
}

// The plain-number path of value building must give what the general number
// reader gives, kind, value, sign of zero and end included, or decline without
// consuming anything.
void expect_plain_path_agrees(const std::string& text, bool* taken = nullptr) {
  TextReader plain(text);
  Number fast;
  const bool took = plain.read_plain_number(fast);
  if (taken != nullptr) *taken = took;
  if (!took) {
    // Even a text given up late, such as 1e+ after three good bytes, must leave the position at
    // the start, where read_number can begin again.
    EXPECT_EQ(plain.offset(), 0u) << text;
    return;
  }
  TextReader general(text);
  auto number = general.read_number();
  // The fast path may decline a good number but never accept a bad one: what it took must be valid
  // for the general reader too.
  ASSERT_TRUE(number) << text << ": " << number.error().message();
  EXPECT_EQ(plain.offset(), general.offset()) << text;
  ASSERT_EQ(fast.kind(), number->kind()) << text;
  if (fast.kind() == Number::Kind::floating_point) {
    // Compared by bits, because 0.0 == -0.0 holds for doubles and would hide a lost sign.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(fast.as_double()), std::bit_cast<std::uint64_t>(number->as_double())) << text;
  } else {
    EXPECT_EQ(fast, *number) << text;
  }
}

TEST(TextReader, PlainNumberPathAgreesWithTheGeneralReaderOrDeclines) {
  // The flag says whether the fast path should take the text. Bytes after the number do not matter
  // to it: 1.5x is read as 1.5 and the x is left. Nineteen digits pass and twenty do not, counting
  // a zero before the point, so 0.1234567890123456789 is declined and 123456789012345678.9 is
  // taken. The lowest signed 64-bit integer passes, the one below it does not.
  const std::pair<const char*, bool> cases[] = {
      {"0", true},
      {"-0", true},
      {"-0.0", true},
      {"7,", true},
      {"4761.988}", true},
      {"-191.7963053169891]", true},
      {"22158.5e-1", true},
      {"2.5E+02", true},
      {"1e308", true},
      {"1e309", false},  // beyond the largest double: the general reader's fault
      {"1e-999", false},
      {"1e0005", false},  // four exponent digits
      {"-9223372036854775808", true},
      {"-9223372036854775809", false},
      {"9999999999999999999", true},
      {"18446744073709551615", false},  // twenty digits
      {"0.1234567890123456789", false},
      {"123456789012345678.9", true},
      {"01", false},
      {"-", false},
      {"-a", false},
      {"1.", false},
      {"1.e5", false},
      {"1e", false},
      {"1e+", false},
      {"1.5x", true},
  };
  for (const auto& [text, expected] : cases) {
    bool taken = false;
    expect_plain_path_agrees(text, &taken);
    EXPECT_EQ(taken, expected) << text;
  }
  std::mt19937_64 rng(5);
  for (int i = 0; i < 20000; ++i) {
    std::string text = rng() % 2 ? "-" : "";
    // Shifting by 0 to 63 bits spreads the lengths from one digit to twenty; unshifted, nearly all
    // would have nineteen or twenty and short numbers would hardly be tested.
    text += std::to_string(rng() >> (rng() % 64));
    if (rng() % 2) {
      text += '.';
      for (std::size_t n = 1 + rng() % 19; n > 0; --n) text += static_cast<char>('0' + rng() % 10);
    }
    // About one text in three gets an exponent of up to 399, past the range of a double in both
    // directions. Where the number is too large the general reader reports a fault, so the helper
    // fails unless the fast path declines.
    if (rng() % 3 == 0) text += (rng() % 2 ? "e" : "E-") + std::to_string(rng() % 400);
    expect_plain_path_agrees(text);
  }
}

// Reads one element and then demands the end. For [1 2] the message is about trailing characters,
// where the syntax table shows the ordinary list reading naming the missing comma for the same
// text.
TEST(TextReader, ArrayEndExactNamesWhatFollows) {
  const std::pair<const char*, std::string> cases[] = {
      {"[1]", ""},
      {"[1,2]", "trailing characters at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1 2]", "trailing characters at line 1 column 4"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
  };
  for (const auto& [text, expected] : cases) {
    TextReader reader(text);
    ASSERT_TRUE(reader.begin_array());
    bool first = true;
    ASSERT_EQ(reader.array_next(first), true);
    ASSERT_TRUE(reader.read_number());
    EXPECT_EQ(outcome(reader.array_end_exact()), expected) << text;
  }
}

// The wording comes from the value read, not from its bytes: 5e0 is shown as 5.0, and a string is
// escaped anew. Arrays and objects are named by kind alone.
TEST(TextReader, DescribesTheValueAhead) {
  const std::pair<const char*, std::string> cases[] = {
      {"null", "null"},
      {"true", "boolean `true`"},
      {"-7", "integer `-7`"},
      {"5e0", "floating point `5.0`"},
      {R"("a\"b\n")", R"(string "a\"b\n")"},
      {"[1]", "sequence"},
      {"{}", "map"},
  };
  for (const auto& [text, expected] : cases) {
    TextReader reader(text);
    auto shown = reader.describe_next();
    ASSERT_TRUE(shown) << text;
    EXPECT_EQ(*shown, expected);
  }
  TextReader faulty("tx");
  auto shown = faulty.describe_next();
  ASSERT_FALSE(shown);
  EXPECT_EQ(shown.error().message(), "expected ident at line 1 column 2");
}

// The offset is an index, and the byte at it counts towards the column. In the first text offset 3
// is the c, which gives column 1; offset 5 is the end, with no byte to add, and gives column 2.
// After a final line feed the column is 0 on the next line.
TEST(TextError, ColumnIsCountedFromTheLastLineFeed) {
  EXPECT_EQ(text_error_at("ab\ncd", 3, "r").message(), "r at line 2 column 1");
  EXPECT_EQ(text_error_at("ab\ncd", 5, "r").message(), "r at line 2 column 2");
  EXPECT_EQ(text_error_at("", 0, "r").message(), "r at line 1 column 0");
  EXPECT_EQ(text_error_at("\n\n", 2, "r").message(), "r at line 3 column 0");
}

// Depth is the largest number of brackets open at once, so siblings do not add up and the flat row
// gives 2. In the row with the escaped backslash the next quote does close the string; taken as
// escaped, it would hide the later brackets and give 1. Closing brackets with nothing open must
// not push the count below zero, or the opening one after them would not give 1.
TEST(TextReader, NestingDepthCountsBracketsOutsideStrings) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t depth;
  } cases[] = {
      {"scalar", "1", 0},
      {"flat", R"({"a":[1,2],"b":{}})", 2},
      {"brackets_in_strings", R"({"a":"[[[{{{","b":"\"[[["})", 1},
      {"escaped_backslash_ends_the_string", R"(["\\",[[]]])", 3},
      {"closing_first", "]]][", 1},
      {"deep", std::string(100000, '[') + std::string(100000, ']'), 100000},
  };
  for (const auto& c : cases) EXPECT_EQ(nesting_depth(c.text), c.depth) << c.name;
}

}  // namespace
}  // namespace tavro::json
