#include "platform/accelerator.h"

#include <gtest/gtest.h>

namespace tavro::platform {
namespace {

struct ParseCase {
  const char* text;
  unsigned modifiers;
  const char* keysym;
};

class AcceleratorParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(AcceleratorParse, GivesTheModifiersAndKeysym) {
  const ParseCase& c = GetParam();
  auto parsed = parse_accelerator(c.text);
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  EXPECT_EQ(parsed->modifiers, c.modifiers);
  EXPECT_EQ(parsed->keysym, c.keysym);
}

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

struct ErrorCase {
  const char* text;
  const char* error;
};

class AcceleratorError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(AcceleratorError, NamesTheAcceleratorAndTheFault) {
  auto parsed = parse_accelerator(GetParam().text);
  ASSERT_FALSE(parsed.has_value());
  EXPECT_EQ(parsed.error(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, AcceleratorError,
    ::testing::Values(ErrorCase{"", "accelerator \"\" has an empty part"},
                    ErrorCase{"Ctrl+", "accelerator \"Ctrl+\" has an empty part"},
                    ErrorCase{"Ctrl+Shift", "accelerator \"Ctrl+Shift\" has no key"},
                    ErrorCase{"Ctrl+A+B", "accelerator \"Ctrl+A+B\" names more than one key"},
                    ErrorCase{"Ctrl+R+Shift", "accelerator \"Ctrl+R+Shift\": the modifier \"Shift\" comes after the key"},
                    ErrorCase{"Ctrl+Foo", "accelerator \"Ctrl+Foo\": \"Foo\" is not a key"},
                    ErrorCase{"F25", "accelerator \"F25\": \"F25\" is not a key"},
                    ErrorCase{"Hyper+R", "accelerator \"Hyper+R\": \"Hyper\" is not a key"}));

}  // namespace
}  // namespace tavro::platform
