/*
 * Tests the parser, the Exec splitter and the choice of program names on literal texts, without
 * files. The parser runs as a parameterised suite with a named test for each text; the other two
 * loop over local tables and name the failing case through a trace.
 */
#include "platform/installed_apps/desktop_entry.h"

#include <gtest/gtest.h>

namespace tavro::platform::installed_apps {
namespace {

struct EntryCase {
  const char* name;
  const char* text;
  // Empty for a text without the group, which differs from an entry whose fields all hold their
  // defaults.
  std::optional<DesktopEntry> expected;
};

// GoogleTest finds this through the argument's namespace and prints the short name instead of the
// raw bytes of the struct.
void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class ParseDesktopEntry : public ::testing::TestWithParam<EntryCase> {};

// Compares whole optionals, so a wrong field and a wrongly present or absent entry both fail.
TEST_P(ParseDesktopEntry, ReadsTheKeysOfTheDesktopEntryGroupOnly) {
  EXPECT_EQ(parse_desktop_entry(GetParam().text), GetParam().expected);
}

// The last argument builds each test's name from the case's `name`, so names must be unique. In
// "escapes" the parser sees single backslashes: \s becomes a space, \t a tab, a double backslash
// one, and the unknown \q stays. "hidden_false" expects a default entry, not an absent one, since
// the group was found.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseDesktopEntry,
    ::testing::Values(
        EntryCase{"plain",
                  "[Desktop Entry]\nType=Application\nName=Zoom Workplace\nExec=/usr/bin/zoom %U\nTryExec=zoom\n",
                  DesktopEntry{"Application", "Zoom Workplace", "/usr/bin/zoom %U", "zoom", false}},
        EntryCase{"spaces_around_equals_and_crlf", "[Desktop Entry]\r\nName = Slack\r\nType= Application\r\n",
                  DesktopEntry{"Application", "Slack", "", "", false}},
        EntryCase{"translated_names_and_comments_passed_over",
                  "# a comment\n[Desktop Entry]\nName[zh_CN]=飞书\nName=Feishu\n#Name=Other\n",
                  DesktopEntry{"", "Feishu", "", "", false}},
        EntryCase{"other_groups_passed_over",
                  "[Desktop Entry]\nName=Discord\nExec=Discord\n[Desktop Action new]\nName=New\nExec=other\n",
                  DesktopEntry{"", "Discord", "Discord", "", false}},
        EntryCase{"hidden_only_when_true", "[Desktop Entry]\nHidden=true\n", DesktopEntry{"", "", "", "", true}},
        EntryCase{"hidden_false", "[Desktop Entry]\nHidden=false\n", DesktopEntry{}},
        EntryCase{"escapes", "[Desktop Entry]\nName=A\\sB\\tC\\\\D\\q\n", DesktopEntry{"", "A B\tC\\D\\q", "", "", false}},
        EntryCase{"no_desktop_entry_group", "[Something Else]\nName=Zoom\n", std::nullopt},
        EntryCase{"empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SplitExec, QuotesGroupAndBackslashesEscapeInsideThem) {
  struct Case {
    const char* exec;
    std::vector<std::string> expected;
  };
  // Raw strings hand the backslashes to split_exec exactly as written. The repeated and outer
  // blanks in the second case must produce no empty arguments, while the empty quotes in the fifth
  // must produce one.
  const Case cases[] = {
      {"/usr/bin/zoom %U", {"/usr/bin/zoom", "%U"}},
      {"  teams-for-linux   --no-sandbox ", {"teams-for-linux", "--no-sandbox"}},
      {R"("/opt/My Apps/lark" --x)", {"/opt/My Apps/lark", "--x"}},
      {R"("say \"hi\" \$HOME \\ \`x\`")", {R"(say "hi" $HOME \ `x`)"}},
      {R"(a "" b)", {"a", "", "b"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    // The splitter's input serves as the label, so a failure inside the loop shows which command
    // line caused it.
    SCOPED_TRACE(c.exec);
    EXPECT_EQ(split_exec(c.exec), c.expected);
  }
}

// Follows an entry through splitting, reduction to file names and removal of duplicates, in the
// order the names are added.
TEST(EntryExecutables, AreTheFileNamesOfExecTryExecAndAFlatpakCommand) {
  struct Case {
    const char* name;
    DesktopEntry entry;
    std::vector<std::string> expected;
  };
  // In "exec_and_try_exec" the Exec value gives only "env", its first argument; "slack" comes from
  // TryExec. In "same_name_once" the path and the bare name both reduce to "zoom", so one is left.
  const Case cases[] = {
      {"exec_path", {.exec = "/opt/zoom/zoom %U"}, {"zoom"}},
      {"exec_and_try_exec", {.exec = "env X=1 slack", .try_exec = "/usr/bin/slack"}, {"env", "slack"}},
      {"same_name_once", {.exec = "/usr/bin/zoom", .try_exec = "zoom"}, {"zoom"}},
      {"flatpak_command",
       {.exec = "/usr/bin/flatpak run --branch=stable --arch=x86_64 --command=teams-for-linux "
                "com.github.IsmaelMartinez.teams_for_linux @@u %U @@"},
       {"flatpak", "teams-for-linux"}},
      {"command_option_of_another_program", {.exec = "zoom --command=slack"}, {"zoom"}},
      {"nothing", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The order counts as well: the Exec program first, then a Flatpak command, then TryExec.
    EXPECT_EQ(entry_executables(c.entry), c.expected);
  }
}

}  // namespace
}  // namespace tavro::platform::installed_apps
