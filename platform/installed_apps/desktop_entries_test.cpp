// Reading the installed applications from trees of .desktop files made by
// each test.
#include "platform/installed_apps/desktop_entries.h"

#include <gtest/gtest.h>

#include "platform/testing/scoped_env.h"
#include "platform/testing/temp_dir.h"

namespace tavro::platform::installed_apps {
namespace {

namespace fs = std::filesystem;
using platform::testing::ScopedEnv;
using platform::testing::TempDir;
using platform::testing::write_text;

// `extra` lands behind the Exec line, still inside the Desktop Entry group, so a test can add keys
// such as Hidden=true. Missing parent folders are made first.
void write_entry(const fs::path& file, const std::string& name, const std::string& exec,
                 const std::string& extra = "") {
  fs::create_directories(file.parent_path());
  write_text(file, "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n" + extra);
}

// Reduces the result to its ids in list order, so one comparison checks both the selection and the
// ordering.
std::vector<std::string> ids(const std::vector<InstalledApp>& apps) {
  std::vector<std::string> out;
  for (const auto& app : apps) out.push_back(app.desktop_id);
  return out;
}

TEST(DesktopEntries, ListsApplicationsByFolderPrecedenceThenId) {
  TempDir dir;
  const fs::path user = dir / "user", system = dir / "system";
  write_entry(user / "zoom.desktop", "Zoom Workplace", "/opt/zoom/zoom %U");
  write_entry(system / "slack.desktop", "Slack", "/usr/bin/slack %U");
  write_entry(system / "discord.desktop", "Discord", "/usr/share/discord/Discord");
  DesktopEntries entries({user, system});
  const auto apps = entries.list();
  // "zoom.desktop" leads because its folder comes first, although it sorts last by name. Within
  // the system folder the order is by id, so discord comes before slack whatever order they were
  // written in.
  EXPECT_EQ(ids(apps), (std::vector<std::string>{"zoom.desktop", "discord.desktop", "slack.desktop"}));
  // Only the program's file name remains of "/opt/zoom/zoom %U"; the folder and the %U argument
  // are dropped.
  EXPECT_EQ(apps[0], (InstalledApp{"zoom.desktop", "Zoom Workplace", {"zoom"}}));
  EXPECT_EQ(apps[1].executables, std::vector<std::string>{"Discord"});
}

TEST(DesktopEntries, TheFirstFolderWithAnIdDecidesEvenByHidingIt) {
  TempDir dir;
  const fs::path user = dir / "user", system = dir / "system";
  write_entry(system / "zoom.desktop", "Zoom", "/usr/bin/zoom");
  write_entry(user / "zoom.desktop", "Zoom (mine)", "/home/me/zoom");
  write_entry(system / "webex.desktop", "Webex", "/opt/Webex/bin/CiscoCollabHost");
  // The user's hidden webex entry claims the id, so the visible system one must not reappear.
  write_entry(user / "webex.desktop", "Webex", "webex", "Hidden=true\n");
  DesktopEntries entries({user, system});
  const auto apps = entries.list();
  // Two ids in two folders make four files: the user's zoom wins, its system twin is passed over,
  // and both webex files drop out, which leaves one.
  ASSERT_EQ(apps.size(), 1u);
  EXPECT_EQ(apps[0].name, "Zoom (mine)");
}

// Surrounds one valid entry with files that each fail a different check, so a single expected id
// covers all the rejections.
TEST(DesktopEntries, SubfoldersJoinTheIdAndOnlyApplicationsCount) {
  TempDir dir;
  const fs::path folder = dir / "applications";
  write_entry(folder / "vendor" / "lark.desktop", "Lark", "/opt/bytedance/lark/lark");
  fs::create_directories(folder);
  // A well-formed entry that is dropped for its Type alone.
  write_text(folder / "link.desktop", "[Desktop Entry]\nType=Link\nName=Zoom\nURL=https://zoom.invalid\n");
  // Has no Desktop Entry group, so the parser returns nothing for it.
  write_text(folder / "broken.desktop", "not a desktop entry\n");
  // The content would pass as an application; only the file extension keeps it out.
  write_text(folder / "readme.txt", "[Desktop Entry]\nType=Application\nName=Slack\n");
  // The link's target does not exist, so the regular-file check turns it away before any read.
  fs::create_symlink(dir / "missing.desktop", folder / "dangling.desktop");
  // The second folder is missing on purpose: opening it fails, which must count as an empty folder
  // and leave the first folder's result intact.
  DesktopEntries entries({folder, dir / "no-such-folder"});
  EXPECT_EQ(ids(entries.list()), std::vector<std::string>{"vendor-lark.desktop"});
}

// Covers entries that are links to files kept elsewhere: the id comes from the link's place, the
// content from its target.
TEST(DesktopEntries, ALinkedFileCountsAsItsTarget) {
  TempDir dir;
  // "store" is not among the folders handed to DesktopEntries, so the entry can only be found
  // through the link.
  write_entry(dir / "store" / "com.slack.Slack.desktop", "Slack",
              "/usr/bin/flatpak run --branch=stable --command=slack com.slack.Slack");
  fs::create_directories(dir / "applications");
  fs::create_symlink(dir / "store" / "com.slack.Slack.desktop", dir / "applications" / "com.slack.Slack.desktop");
  DesktopEntries entries({dir / "applications"});
  const auto apps = entries.list();
  ASSERT_EQ(apps.size(), 1u);
  // Both names are expected: "flatpak" as the Exec program and "slack" from --command=. The
  // application id at the end of the command adds none.
  EXPECT_EQ(apps[0].executables, (std::vector<std::string>{"flatpak", "slack"}));
}

TEST(ApplicationFolders, FollowTheXdgAndFlatpakOrderEachOnce) {
  {
    ScopedEnv home("XDG_DATA_HOME", "/home/me/.local/share");
    // Lists the system Flatpak exports a second time. They already hold third place by default, so
    // the repeat must vanish without moving the others. The trailing slash of "/usr/share/" must
    // not show in the result either.
    ScopedEnv dirs("XDG_DATA_DIRS", "/usr/local/share:/var/lib/flatpak/exports/share:/usr/share/");
    // With no value for either Flatpak variable, the user installation falls back to "flatpak"
    // below XDG_DATA_HOME and the system one to /var/lib/flatpak.
    ScopedEnv user("FLATPAK_USER_DIR", std::nullopt);
    ScopedEnv system("FLATPAK_SYSTEM_DIR", std::nullopt);
    EXPECT_EQ(application_folders(), (std::vector<fs::path>{"/home/me/.local/share/applications",
                                                             "/home/me/.local/share/flatpak/exports/share/applications",
                                                             "/var/lib/flatpak/exports/share/applications",
                                                             "/usr/local/share/applications", "/usr/share/applications"}));
  }
  {
    // Four short, distinct roots make each variable's place in the order visible; the Flatpak
    // roots gain "exports/share" while the XDG ones do not.
    ScopedEnv home("XDG_DATA_HOME", "/d");
    ScopedEnv dirs("XDG_DATA_DIRS", "/s");
    ScopedEnv user("FLATPAK_USER_DIR", "/fu");
    ScopedEnv system("FLATPAK_SYSTEM_DIR", "/fs");
    EXPECT_EQ(application_folders(),
              (std::vector<fs::path>{"/d/applications", "/fu/exports/share/applications",
                                     "/fs/exports/share/applications", "/s/applications"}));
  }
}

// Uses the default constructor, which takes its folders from the environment when list() runs.
TEST(DesktopEntries, WithoutFixedFoldersReadsTheEnvironmentsFolders) {
  TempDir dir;
  write_entry(dir / "home" / "applications" / "zoom.desktop", "Zoom", "zoom");
  write_entry(dir / "flatpak" / "exports" / "share" / "applications" / "com.discordapp.Discord.desktop", "Discord",
              "/usr/bin/flatpak run com.discordapp.Discord");
  ScopedEnv home("XDG_DATA_HOME", (dir / "home").string());
  // Points at a folder that is not created, so applications installed on the machine running the
  // test cannot enter the result.
  ScopedEnv dirs("XDG_DATA_DIRS", (dir / "none").string());
  ScopedEnv user("FLATPAK_USER_DIR", (dir / "no-user-flatpak").string());
  ScopedEnv system("FLATPAK_SYSTEM_DIR", (dir / "flatpak").string());
  // Zoom comes first because the data home precedes the Flatpak exports; sorted by id alone, the
  // Discord entry would lead.
  EXPECT_EQ(ids(DesktopEntries().list()), (std::vector<std::string>{"zoom.desktop", "com.discordapp.Discord.desktop"}));
}

}  // namespace
}  // namespace tavro::platform::installed_apps
