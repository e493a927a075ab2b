/*
 * Compares json_quote with exact expected literals, from the empty string to embedded NULs,
 * multi-byte text and line separators.
 */
#include "shell/json_text.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(JsonQuote, EscapesWhatJsonAndScriptsNeed) {
  // Inputs built with an explicit length keep an embedded NUL, where a plain literal would stop.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
      {std::string("nul\0x", 5), R"("nul\u0000x")"},
      {"没有正在进行的录音", "\"没有正在进行的录音\""},
      {"\xE2\x80\xA8|\xE2\x80\xA9", R"("\u2028|\u2029")"},
  };
  for (const auto& c : cases) EXPECT_EQ(json_quote(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace shell
