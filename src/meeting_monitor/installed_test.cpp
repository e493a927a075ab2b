/*
 * Checks the installed scan at two depths. The table test feeds listings made by hand through a
 * fake source, so it exercises the matching alone. The other two call the overload without
 * arguments and steer it through four environment variables, to a fixture tree or to paths meant
 * to be absent. Whole results are compared, so a missing, extra or misplaced id fails.
 */
#include "meeting_monitor/installed.h"

#include <gtest/gtest.h>

#include "tests/support/scoped_env.h"

namespace tavro::meeting_monitor {
namespace {

using Id = MeetingApplicationId;
using platform::installed_apps::FakeInstalledApps;
using platform::installed_apps::InstalledApp;
using testing_support::ScopedEnv;

// One fixed file name serves every entry, since the matching reads only the name and the
// executables.
InstalledApp named(std::string name, std::vector<std::string> executables = {}) {
  return InstalledApp{"x.desktop", std::move(name), std::move(executables)};
}

TEST(MeetingAppsInstalled, NamesContainingAKeywordOrStartedExecutablesCount) {
  struct Case {
    const char* name;
    std::vector<InstalledApp> installed;
    std::vector<Id> expected;
  };
  // Each row isolates one rule: "MyZOOMer" shows that a keyword counts inside a word and in
  // capitals, while "Teams for Linux" without an executable gives nothing.
  const Case cases[] = {
      {"zoom_workplace_64_bit", {named("Zoom Workplace (64-bit)")}, {Id::zoom}},
      {"teams_classic", {named("Microsoft Teams classic")}, {Id::teams}},
      {"slack_deploy_tool", {named("Slack Deploy Tool")}, {Id::slack}},
      {"letters_zoom_anywhere", {named("MyZOOMer")}, {Id::zoom}},
      {"cjk_keyword", {named("腾讯会议")}, {Id::voov}},
      {"executable_only", {named("Unofficial client", {"teams-for-linux"})}, {Id::teams}},
      {"executable_any_case", {named("Chat", {"Discord"})}, {Id::discord}},
      {"teams_for_linux_name_alone_is_no_keyword", {named("Teams for Linux")}, {}},
      {"safari_never", {named("Safari", {"safari"}), named("safari.desktop", {"Safari.exe"})}, {}},
      {"catalogue_order_whatever_the_listing",
       {named("Lark"), named("Microsoft Teams"), named("Zoom")},
       {Id::zoom, Id::teams, Id::lark}},
      {"nothing_installed", {}, {}},
  };
  for (const auto& c : cases) {
    // Puts the row's name into a failure message, as all rows share one expectation.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(meeting_apps_installed_scan(FakeInstalledApps(c.installed)), c.expected);
  }
}

// The fixture tree: the user's folder, the user's and the system's Flatpak
// exports and one system folder, with entries that hide, link or only look
// like meeting applications.
TEST(MeetingAppsInstalled, TheDesktopsEntriesGiveTheInstalledIdsInCatalogueOrder) {
  const std::string tree = std::string(TAVRO_MEETING_MONITOR_TESTDATA) + "/desktop";
  // The overrides are named locals so that they last until the scan has run.
  ScopedEnv home("XDG_DATA_HOME", tree + "/home");
  ScopedEnv dirs("XDG_DATA_DIRS", tree + "/share");
  ScopedEnv user("FLATPAK_USER_DIR", tree + "/flatpak-user");
  ScopedEnv system("FLATPAK_SYSTEM_DIR", tree + "/flatpak-system");
  EXPECT_EQ(meeting_apps_installed_scan(),
            (std::vector<Id>{Id::zoom, Id::teams, Id::slack, Id::chrome, Id::dingtalk, Id::lark}));
}

// Folders that do not exist must read as no applications, not as an error.
TEST(MeetingAppsInstalled, EmptyFoldersGiveAnEmptyList) {
  ScopedEnv home("XDG_DATA_HOME", "/nonexistent/tavro-test/home");
  ScopedEnv dirs("XDG_DATA_DIRS", "/nonexistent/tavro-test/share");
  ScopedEnv user("FLATPAK_USER_DIR", "/nonexistent/tavro-test/flatpak");
  ScopedEnv system("FLATPAK_SYSTEM_DIR", "/nonexistent/tavro-test/flatpak-system");
  EXPECT_TRUE(meeting_apps_installed_scan().empty());
}

}  // namespace
}  // namespace tavro::meeting_monitor
