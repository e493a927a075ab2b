/*
 * Runs the splitter over a table of command lines and compares the whole item list each time, so a
 * missing, extra or reordered item fails the case.
 */
#include "platform/windows_command_line.h"

#include <gtest/gtest.h>

namespace tavro::platform {
namespace {

struct SplitCase {
  // Becomes the suffix of the generated test's name, so it must be unique in the table and use
  // only letters, digits and underscores.
  const char* name;
  std::string_view text;
  std::vector<std::string> items;
};

class WindowsArguments : public testing::TestWithParam<SplitCase> {};

TEST_P(WindowsArguments, SplitAsTheWindowsRuntimeReadsThem) {
  EXPECT_EQ(split_windows_arguments(GetParam().text), GetParam().items);
}

// In the doubled-quotes case the first quote opens the part, the next pair gives one literal
// quote, the pair after b gives another, and the last quote closes it. The blank between a and b
// is therefore kept.
INSTANTIATE_TEST_SUITE_P(
    Rules, WindowsArguments,
    testing::Values(
        SplitCase{"empty", "", {}}, SplitCase{"blanks_only", " \t ", {}},
        SplitCase{"blanks_and_tabs_separate", "/P /R\t/UPDATE  /ARGS", {"/P", "/R", "/UPDATE", "/ARGS"}},
        SplitCase{"quoted_blank", R"("a b" c)", {"a b", "c"}},
        SplitCase{"quotes_inside_an_item", R"(a"b c"d)", {"ab cd"}},
        SplitCase{"empty_quoted_item", R"("" x)", {"", "x"}},
        SplitCase{"escaped_quote", R"(a\"b)", {"a\"b"}},
        SplitCase{"even_backslashes_before_a_quote", R"("a b\\" c)", {"a b\\", "c"}},
        SplitCase{"odd_backslashes_before_a_quote", R"(a\\\"b)", {"a\\\"b"}},
        SplitCase{"backslashes_elsewhere_stay", R"(C:\dir\file.exe \\server\share)", {"C:\\dir\\file.exe", "\\\\server\\share"}},
        SplitCase{"trailing_backslash", R"(a\)", {"a\\"}},
        SplitCase{"double_quote_inside_quotes", R"("a""b" c)", {"a\"b", "c"}},
        SplitCase{"property_with_doubled_quotes", R"(LAUNCHAPPARGS="""a b""")", {"LAUNCHAPPARGS=\"a b\""}},
        SplitCase{"unclosed_quote_runs_to_the_end", R"("a b)", {"a b"}},
        SplitCase{"msi_package_path", R"(/i "/tmp/Tavro-1.0.0-updater-aB3dE9/Tavro-1.0.0-installer.msi" /passive)",
                  {"/i", "/tmp/Tavro-1.0.0-updater-aB3dE9/Tavro-1.0.0-installer.msi", "/passive"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavro::platform
