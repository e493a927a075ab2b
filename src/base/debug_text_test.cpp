/*
 * Checks the debug and log forms byte for byte: tables pair an input with its exact expected
 * output, and a loop runs the rows through one function. Two tests also feed in 50 MiB, to show
 * that the size of the result depends on the cut and not on the input. Where a text is shortened,
 * the limit counts input bytes, so escapes can make the output longer than the limit.
 */
#include "base/debug_text.h"

#include <gtest/gtest.h>

namespace tavro::base {
namespace {

TEST(DebugText, QuotesAndEscapesLikeAnErrorValuesDebugForm) {
  struct Case {
    std::string text, quoted;
  } cases[] = {
      {"", R"("")"},
      {"cannot open display", R"("cannot open display")"},
      {"say \"hi\" \\ now", R"("say \"hi\" \\ now")"},
      {"a\tb\r\nc", R"("a\tb\r\nc")"},
      {std::string("nul\0x", 5), R"("nul\0x")"},
      {"bell\x07 del\x7f", R"("bell\u{7} del\u{7f}")"},
      {"\xE6\x8C\x87 'single'", "\"\xE6\x8C\x87 'single'\""},
      {"c1 \xC2\x85 nbsp \xC2\xA0", "\"c1 \\u{85} nbsp \xC2\xA0\""},
  };
  for (const auto& c : cases) EXPECT_EQ(debug_quoted(c.text), c.quoted);
}

TEST(DebugText, ControlEscapedTextKeepsQuotesAndEscapesControlsAndBackslash) {
  struct Case {
    std::string text, escaped;
  } cases[] = {
      {"voice.m4a", "voice.m4a"},
      {"say \"hi\"", "say \"hi\""},
      {"a\\b", R"(a\\b)"},
      {"line\nforged=1\r", R"(line\nforged=1\r)"},
      {std::string("nul\0x\x1b[31m", 10), R"(nul\0x\u{1b}[31m)"},
      {"c1 \xC2\x85 \xE5\xBD\x95", "c1 \\u{85} \xE5\xBD\x95"},
  };
  for (const auto& c : cases) EXPECT_EQ(control_escaped(c.text), c.escaped) << c.text;
}

TEST(DebugText, LongValuesAreCutAtAWholeCharacterWithAnEllipsisAndTheirLength) {
  const std::string ellipsis = "\xE2\x80\xA6";
  struct Case {
    const char* name;
    std::string text;
    std::size_t limit;
    std::string quoted;
  } cases[] = {
      {"at_the_limit", "abcd", 4, "\"abcd\""},
      {"one_past", "abcde", 4, "\"abcd" + ellipsis + "\" (5 bytes)"},
      // a three-byte letter that does not fit whole is left out whole
      {"letter_across_the_limit", "ab\xE6\x8C\x87", 4, "\"ab" + ellipsis + "\" (5 bytes)"},
      {"escapes_after_the_cut", "ab\"\"\"", 3, "\"ab\\\"" + ellipsis + "\" (5 bytes)"},
  };
  for (const auto& c : cases) EXPECT_EQ(debug_quoted(c.text, c.limit), c.quoted) << c.name;
  const std::string huge(50u << 20, 'x');
  // 256 kept bytes, 2 quotes, 3 bytes of ellipsis and 17 for the length note make 278, below the
  // bound of 288.
  EXPECT_LT(debug_quoted(huge, kQuotedValueLimit).size(), kQuotedValueLimit + 32);
  EXPECT_TRUE(debug_quoted(huge, kQuotedValueLimit).ends_with("x" + ellipsis + "\" (52428800 bytes)"));
  EXPECT_EQ(shortened("abcdef", 3), "abc" + ellipsis + " (6 bytes)");
  EXPECT_EQ(shortened("abc", 3), "abc");
}

// The form of outside texts in error texts and log lines: one line, short.
TEST(DebugText, ShownTextsAreEscapedAndCutWithTheirLength) {
  const std::string ellipsis = "\xE2\x80\xA6";
  // In cut_before_escaping the first 4 of 6 bytes are kept and only then escaped; escaping first
  // could split an escape and would report 9 bytes.
  struct Case {
    const char* name;
    std::string text;
    std::size_t limit;
    std::string shown;
  } cases[] = {
      {"plain", "tavro.db", 16, "tavro.db"},
      {"quotes_stay", "say \"hi\"", 16, "say \"hi\""},
      {"backslashes_stay", "audio\\imports\\a.m4a", 32, "audio\\imports\\a.m4a"},
      {"forged_line", "x\n[2026-01-01][00:00:00][tavrodesktop_lib][info] forged", 100,
       "x\\n[2026-01-01][00:00:00][tavrodesktop_lib][info] forged"},
      {"controls", std::string("a\0\x1b\r\xC2\x85", 6), 16, "a\\0\\u{1b}\\r\\u{85}"},
      {"cut_before_escaping", "abc\n\n\n", 4, "abc\\n" + ellipsis + " (6 bytes)"},
      {"letter_across_the_limit", "ab\xE6\x8C\x87", 4, "ab" + ellipsis + " (5 bytes)"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown_text(c.text, c.limit), c.shown) << c.name;
  const std::string huge(50u << 20, '\n');
  const std::string shown = shown_text(huge);
  EXPECT_EQ(shown.find('\n'), std::string::npos);
  // Each of the 256 kept line feeds grows to two bytes, so 512 plus 20 for the ellipsis and the
  // length stays below 544.
  EXPECT_LT(shown.size(), 2 * kQuotedValueLimit + 32);
  EXPECT_TRUE(shown.ends_with(ellipsis + " (52428800 bytes)")) << shown.substr(shown.size() - 40);
}

TEST(DebugText, FormNamesTheKindAndItsFields) {
  EXPECT_EQ(debug_form("Gtk", {"cannot open display"}), R"(Gtk("cannot open display"))");
  EXPECT_EQ(debug_form("PluginInitialization", {"log", "cannot open \"x\""}),
            R"(PluginInitialization("log", "cannot open \"x\""))");
  EXPECT_EQ(debug_form("Unit", {}), "Unit()");
}

}  // namespace
}  // namespace tavro::base
