#include "base/ascii_case.h"

#include <gtest/gtest.h>

namespace tavro::base {
namespace {

TEST(AsciiCase, ChangesOnlyTheAsciiLetters) {
  struct Case {
    std::string text, upper, lower;
  } cases[] = {
      {"Hyper-V 4090", "HYPER-V 4090", "hyper-v 4090"},
      {"", "", ""},
      {"\xC4\xB0stanbul \xC3\xA9", "\xC4\xB0STANBUL \xC3\xA9", "\xC4\xB0stanbul \xC3\xA9"},  // İ and é stay
      {"@[`{", "@[`{", "@[`{"},  // the neighbours of A-Z and a-z
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ascii_uppercase(c.text), c.upper) << c.text;
    EXPECT_EQ(ascii_lowercase(c.text), c.lower) << c.text;
  }
  EXPECT_TRUE(ascii_iequals("uUiD", "UUID"));
  EXPECT_FALSE(ascii_iequals("uuid ", "uuid"));
  EXPECT_FALSE(ascii_iequals("\xC3\xA9", "\xC3\x89"));  // é and É differ outside ASCII
}

}  // namespace
}  // namespace tavro::base
