// The installer's parameters: the six kind and mode rows, and both quoting
// rules, each quoted argument read back by the Windows splitter that the
// installer runner uses.
#include "updater/installer_args.h"

#include <gtest/gtest.h>

#include "platform/windows_command_line.h"

namespace tavro::updater {
namespace {

using Mode = WindowsUpdateInstallMode;
using platform::split_windows_arguments;

// The double quotes belong to the value, because installer_parameter_items inserts the package
// path as it gets it.
const std::string kMsiPath = "\"/tmp/Tavro-9.1.0-updater-Ab3dE9/Tavro-9.1.0-installer.msi\"";
// The first entry must not show up in any expected text; the other two cover an argument that
// stays bare and one that needs quotes.
const std::vector<std::string> kProcessArgs = {"/opt/tavro/tavro-desktop", "--minimized", "tavro://open x"};
// The slash in the first entry would make quote_installer_arg add quotes, so the bare text in the
// expected rows shows that these arguments pass through unquoted.
const std::vector<std::string> kInstallerArgs = {"/D=C:\\Tavro", "LOG=1"};

struct RowCase {
  // Becomes the suffix of the test's name, so it has to be unique within its suite and made of
  // letters, digits and underscores.
  const char* name;
  InstallerKind kind;
  Mode mode;
  std::vector<std::string> process_args;
  std::vector<std::string> installer_args;
  std::string parameters;
};

class InstallerParameters : public testing::TestWithParam<RowCase> {};

// The MSI path is passed for the NSIS rows as well; as their expected texts lack it, they also
// show that this kind ignores it.
TEST_P(InstallerParameters, ListTheModeSwitchesForwardedAndInstallerArgumentsInOrder) {
  const RowCase& c = GetParam();
  EXPECT_EQ(installer_parameters(c.kind, c.mode, kMsiPath, c.process_args, c.installer_args), c.parameters);
}

// The first six rows cross both kinds with the three modes over the same arguments, so within a
// kind only the mode switches differ. The others cover short input: a lone program path, an empty
// process list, and an empty installer argument, which still gets its separating blank and so
// leaves two in a row.
INSTANTIATE_TEST_SUITE_P(
    KindsAndModes, InstallerParameters,
    testing::Values(
        RowCase{"nsis_basic_ui", InstallerKind::nsis, Mode::basic_ui, kProcessArgs, kInstallerArgs,
                "/UPDATE /ARGS --minimized \"tavro://open x\" /D=C:\\Tavro LOG=1"},
        RowCase{"nsis_quiet", InstallerKind::nsis, Mode::quiet, kProcessArgs, kInstallerArgs,
                "/S /R /UPDATE /ARGS --minimized \"tavro://open x\" /D=C:\\Tavro LOG=1"},
        RowCase{"nsis_passive", InstallerKind::nsis, Mode::passive, kProcessArgs, kInstallerArgs,
                "/P /R /UPDATE /ARGS --minimized \"tavro://open x\" /D=C:\\Tavro LOG=1"},
        RowCase{"msi_basic_ui", InstallerKind::msi, Mode::basic_ui, kProcessArgs, kInstallerArgs,
                "/i " + kMsiPath + " /qb+ /promptrestart /D=C:\\Tavro LOG=1 AUTOLAUNCHAPP=True "
                "LAUNCHAPPARGS=\"--minimized \"\"tavro://open x\"\"\""},
        RowCase{"msi_quiet", InstallerKind::msi, Mode::quiet, kProcessArgs, kInstallerArgs,
                "/i " + kMsiPath + " /quiet /promptrestart /D=C:\\Tavro LOG=1 AUTOLAUNCHAPP=True "
                "LAUNCHAPPARGS=\"--minimized \"\"tavro://open x\"\"\""},
        RowCase{"msi_passive", InstallerKind::msi, Mode::passive, kProcessArgs, kInstallerArgs,
                "/i " + kMsiPath + " /passive /promptrestart /D=C:\\Tavro LOG=1 AUTOLAUNCHAPP=True "
                "LAUNCHAPPARGS=\"--minimized \"\"tavro://open x\"\"\""},
        RowCase{"nsis_passive_nothing_forwarded", InstallerKind::nsis, Mode::passive, {"/opt/tavro/tavro-desktop"}, {},
                "/P /R /UPDATE /ARGS"},
        RowCase{"nsis_no_process_args_at_all", InstallerKind::nsis, Mode::basic_ui, {}, {}, "/UPDATE /ARGS"},
        RowCase{"msi_quiet_nothing_forwarded", InstallerKind::msi, Mode::quiet, {"/opt/tavro/tavro-desktop"}, {},
                "/i " + kMsiPath + " /quiet /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\""},
        RowCase{"empty_installer_argument_gives_two_blanks", InstallerKind::nsis, Mode::quiet, {}, {"", "X"},
                "/S /R /UPDATE /ARGS  X"}),
    [](const auto& info) { return std::string(info.param.name); });

struct QuoteCase {
  const char* name;
  std::string arg;
  std::string quoted;
  bool round_trips = true;  // whether the splitter gives the argument back
};

class QuoteInstallerArg : public testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteInstallerArg, QuotesAndEscapesSoThatTheSplitterGivesTheArgumentBack) {
  const QuoteCase& c = GetParam();
  EXPECT_EQ(quote_installer_arg(c.arg), c.quoted);
  if (c.round_trips) {
    // Splits the table's text; the one-element vector also catches an argument that falls apart
    // into several or disappears.
    EXPECT_EQ(split_windows_arguments(c.quoted), std::vector<std::string>{c.arg});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, QuoteInstallerArg,
    testing::Values(QuoteCase{"plain_word", "--minimized", "--minimized"},
                    QuoteCase{"empty", "", "\"\""},
                    QuoteCase{"blank", "a b", "\"a b\""},
                    QuoteCase{"tab", "a\tb", "\"a\tb\""},
                    QuoteCase{"switch_with_a_slash", "/S", "\"/S\""},
                    QuoteCase{"url_with_slashes", "tavro://x", "\"tavro://x\""},
                    QuoteCase{"blank_and_trailing_backslash", "C:\\My Dir\\", "\"C:\\My Dir\\\\\""},
                    QuoteCase{"quote_without_blank_is_escaped_not_quoted", "a\"b", "a\\\"b"},
                    QuoteCase{"two_backslashes_before_a_quote_become_five", "a\\\\\"b", "a\\\\\\\\\\\"b"},
                    QuoteCase{"trailing_backslash_unquoted_stays", "dir\\", "dir\\"},
                    QuoteCase{"backslashes_inside_stay", "C:\\x\\y", "C:\\x\\y"},
                    QuoteCase{"quote_and_blank", "say \"hi\"", "\"say \\\"hi\\\"\""},
                    QuoteCase{"ill_formed_utf8_becomes_replacement", "a\xff", "a\xef\xbf\xbd", false}),
    [](const auto& info) { return std::string(info.param.name); });

// What the installer does with the launch property: msiexec reads the
// property's value with doubled quotes, and the restarted program splits
// that value by the Windows rules. Both steps are the Windows splitter.
std::vector<std::string> relaunched_with(const std::string& property_part) {
  // For the part ""a b"" the first split yields the single item LAUNCHAPPARGS="a b", with one pair
  // of quotes left, and the second split, of what follows the equals sign, yields a b.
  const auto items = split_windows_arguments("LAUNCHAPPARGS=\"" + property_part + "\"");
  // An EXPECT, since gtest's ASSERT macros need a function returning void; at(0) below throws on
  // an empty list instead of reading past it.
  EXPECT_EQ(items.size(), 1u);
  return split_windows_arguments(items.at(0).substr(std::string_view("LAUNCHAPPARGS=").size()));
}

class QuoteMsiLaunchArg : public testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteMsiLaunchArg, QuotesSoThatTheRelaunchedProgramGetsTheArgumentBack) {
  const QuoteCase& c = GetParam();
  EXPECT_EQ(quote_msi_launch_arg(c.arg), c.quoted);
  if (c.round_trips) {
    EXPECT_EQ(relaunched_with(c.quoted), std::vector<std::string>{c.arg});
  }
}

// For -k="v" each inner quote becomes four and the wrapping of the value adds two, giving six on
// either side of v; the first split leaves three and the second gives back -k="v".
INSTANTIATE_TEST_SUITE_P(
    Table, QuoteMsiLaunchArg,
    testing::Values(QuoteCase{"plain_word", "--minimized", "--minimized"},
                    QuoteCase{"slash_alone_stays", "/S", "/S"},
                    QuoteCase{"empty", "", "\"\"\"\""},
                    QuoteCase{"blank", "a b", "\"\"a b\"\""},
                    QuoteCase{"tab_like_a_blank", "a\tb", "\"\"a\tb\"\""},
                    QuoteCase{"option_with_a_blank_value", "--name=a b", "--name=\"\"a b\"\""},
                    QuoteCase{"blank_not_an_option", "x=a b", "\"\"x=a b\"\""},
                    QuoteCase{"quote_becomes_four", "a\"b", "\"\"a\"\"\"\"b\"\""},
                    QuoteCase{"option_with_a_quote", "-k=\"v\"", "-k=\"\"\"\"\"\"v\"\"\"\"\"\""},
                    QuoteCase{"ill_formed_utf8_becomes_replacement", "a\xff b", "\"\"a\xef\xbf\xbd b\"\"", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InstallerParameterItems, ForwardedArgumentsOfTheMsiPropertyComeBackWholeAfterTheSplit) {
  const std::vector<std::string> process = {"/opt/tavro/tavro-desktop", "a b", "--k=x y", "", "q\"r", "t\tu"};
  // The path's own quotes and those of the property keep both as single items, and with no
  // installer arguments the property comes last.
  const auto items = split_windows_arguments(installer_parameters(InstallerKind::msi, Mode::passive, kMsiPath, process, {}));
  ASSERT_FALSE(items.empty());
  const std::string& property = items.back();
  ASSERT_TRUE(property.starts_with("LAUNCHAPPARGS="));
  // 14 is the length of LAUNCHAPPARGS= with its equals sign; this second split stands for the
  // restarted program's reading.
  EXPECT_EQ(split_windows_arguments(property.substr(14)), std::vector<std::string>(process.begin() + 1, process.end()));
}

// One split is enough here, as the NSIS list has no outer property around it. /LAST directly
// follows f g\, so a closing quote escaped by an undoubled backslash would pull it into that
// argument.
TEST(InstallerParameterItems, ForwardedArgumentsOfTheNsisListComeBackWholeAfterTheSplit) {
  const std::vector<std::string> process = {"/opt/tavro/tavro-desktop", "a b", "/x", "", "q\"r", "e\\", "f g\\"};
  const auto items =
      split_windows_arguments(installer_parameters(InstallerKind::nsis, Mode::passive, "unused", process, {"/LAST"}));
  std::vector<std::string> expected = {"/P", "/R", "/UPDATE", "/ARGS"};
  expected.insert(expected.end(), process.begin() + 1, process.end());
  expected.push_back("/LAST");
  EXPECT_EQ(items, expected);
}

}  // namespace
}  // namespace tavro::updater
