/*
 * Checks what parse_accelerator makes of an accelerator text, in two tables. The first pairs
 * accepted texts with the modifier bits and keysym they give, and the second pairs rejected texts
 * with the exact error message. A separate test compares whole results, so that different
 * spellings of one combination are known to be interchangeable.
 */
#include "platform/accelerator.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tavro::platform {
namespace {

struct ParseCase {
  const char* text;
  unsigned modifiers;
  const char* keysym;
};

class AcceleratorParse : public ::testing::TestWithParam<ParseCase> {};

// The assertion comes before the value is read, and prints the parser's own message when a text is
// rejected.
TEST_P(AcceleratorParse, GivesTheModifiersAndKeysym) {
  const ParseCase& c = GetParam();
  auto parsed = parse_accelerator(c.text);
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  EXPECT_EQ(parsed->modifiers, c.modifiers);
  EXPECT_EQ(parsed->keysym, c.keysym);
}

// CommandOrControl gives kControl here, while Command alone gives kSuper, like Super and Meta.
// "Ctrl++" is the plus key, although "Ctrl+" in the error table has an empty part. F24 is the
// highest function key accepted, as F25 is among the errors.
INSTANTIATE_TEST_SUITE_P(
    Texts, AcceleratorParse,
    ::testing::Values(ParseCase{"CommandOrControl+Shift+R", kControl | kShift, "r"},
                    ParseCase{"cmdorctrl+shift+r", kControl | kShift, "r"},
                    ParseCase{"Ctrl+Alt+KeyK", kControl | kAlt, "k"},
                    ParseCase{"Super+Digit5", kSuper, "5"}, ParseCase{"Option + F12", kAlt, "F12"},
                    ParseCase{"F24", 0, "F24"}, ParseCase{"Shift+Space", kShift, "space"},
                    ParseCase{"Control+ArrowUp", kControl, "Up"}, ParseCase{"Ctrl+PageDown", kControl, "Next"},
                    ParseCase{"Alt+Numpad7", kAlt, "KP_7"}, ParseCase{"Ctrl+-", kControl, "minus"},
                    ParseCase{"Ctrl+Backquote", kControl, "grave"}, ParseCase{"Ctrl++", kControl, "plus"},
                    ParseCase{"Meta+Enter", kSuper, "Return"}, ParseCase{"Command+9", kSuper, "9"}));

TEST(Accelerator, TextsNamingTheSameCombinationAreEqual) {
  EXPECT_EQ(parse_accelerator("CommandOrControl+Shift+R"), parse_accelerator("shift+ctrl+KeyR"));
  EXPECT_NE(parse_accelerator("Ctrl+R"), parse_accelerator("Ctrl+Shift+R"));
}

// The name becomes the suffix of the generated test's name, so it must be unique and hold only
// letters, digits and underscores. The text is a std::string because one case builds its text at
// run time.
struct ErrorCase {
  std::string name;
  std::string text;
  std::string error;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ErrorCase.
void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.name; }

class AcceleratorError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(AcceleratorError, NamesTheAcceleratorAndTheFault) {
  auto parsed = parse_accelerator(GetParam().text);
  ASSERT_FALSE(parsed.has_value());
  EXPECT_EQ(parsed.error(), GetParam().error);
}

// The long case shows that the whole text and the faulty part are each cut after 256 bytes:
// "Ctrl+" and 251 x's out of 1005 bytes, then 256 x's out of 1000.
INSTANTIATE_TEST_SUITE_P(
    Texts, AcceleratorError,
    ::testing::Values(
        ErrorCase{"empty", "", "accelerator \"\" has an empty part"},
        ErrorCase{"empty_last_part", "Ctrl+", "accelerator \"Ctrl+\" has an empty part"},
        ErrorCase{"no_key", "Ctrl+Shift", "accelerator \"Ctrl+Shift\" has no key"},
        ErrorCase{"two_keys", "Ctrl+A+B", "accelerator \"Ctrl+A+B\" names more than one key"},
        ErrorCase{"modifier_after_the_key", "Ctrl+R+Shift",
                  "accelerator \"Ctrl+R+Shift\": the modifier \"Shift\" comes after the key"},
        ErrorCase{"unknown_key", "Ctrl+Foo", "accelerator \"Ctrl+Foo\": \"Foo\" is not a key"},
        ErrorCase{"no_such_function_key", "F25", "accelerator \"F25\": \"F25\" is not a key"},
        ErrorCase{"unknown_modifier", "Hyper+R", "accelerator \"Hyper+R\": \"Hyper\" is not a key"},
        // A page's text is shown short and on one line.
        ErrorCase{"line_break", "Ctrl+\nR", R"(accelerator "Ctrl+\nR": "\nR" is not a key)"},
        ErrorCase{"long", "Ctrl+" + std::string(1000, 'x'),
                  "accelerator \"Ctrl+" + std::string(251, 'x') + "\u2026 (1005 bytes)\": \"" +
                      std::string(256, 'x') + "\u2026 (1000 bytes)\" is not a key"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tavro::platform
