/*
 * Checks the catalogue against expectations written out as literals, so a changed name, order or
 * identifier in the table has to be changed here too. Matching is tested through a helper that
 * asks every application in turn, which shows both that a name is found and which application
 * claims it first. The text helpers are tested apart, at the edges of their ranges and with empty
 * input.
 */
#include "meeting_monitor/catalogue.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace tavro::meeting_monitor {
namespace {

using Id = MeetingApplicationId;

// The first application that a file name matches, in catalogue order.
std::optional<Id> matched(std::string_view name) {
  // The search stops at the first hit, so a name listed under two applications would be reported
  // as the earlier one.
  for (const auto& app : meeting_applications())
    if (meeting_app_matches_process(app.id, name)) return app.id;
  return std::nullopt;
}

TEST(MeetingCatalogue, ProcessNamesMatchInAnyLetterCaseButOnlyWhole) {
  struct Case {
    const char* name;
    std::optional<Id> expected;
  };
  // "zoom64.exe" and "chromium" begin like known names and "/usr/bin/zoom" ends with one. They
  // stay unmatched because names are compared whole and no folder is stripped.
  const Case cases[] = {
      // Windows file names.
      {"ZOOM.EXE", Id::zoom}, {"Zoom.exe", Id::zoom}, {"zoom.exe", Id::zoom}, {"CptHost.exe", Id::zoom},
      {"zoom64.exe", std::nullopt}, {"ciscocollabhost.exe", Id::webex}, {"ms-teams.exe", Id::teams},
      {"腾讯会议.exe", Id::voov}, {"WemeetApp.exe", Id::voov}, {"discord.exe", Id::discord}, {"slack.exe", Id::slack},
      {"chrome.exe", Id::chrome}, {"钉钉.exe", Id::dingtalk}, {"飞书.exe", Id::lark}, {"Feishu.exe", Id::lark},
      // The Linux clients' files.
      {"zoom", Id::zoom}, {"CiscoCollabHost", Id::webex}, {"teams-for-linux", Id::teams}, {"teams", Id::teams},
      {"wemeetapp", Id::voov}, {"Discord", Id::discord}, {"slack", Id::slack}, {"chrome", Id::chrome},
      {"google-chrome", Id::chrome}, {"com.alibabainc.dingtalk", Id::dingtalk}, {"lark", Id::lark},
      {"feishu", Id::lark},
      // Nothing else.
      {"zoom.sh", std::nullopt}, {"chromium", std::nullopt}, {"safari", std::nullopt}, {"Safari.exe", std::nullopt},
      {"", std::nullopt}, {"/usr/bin/zoom", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(matched(c.name), c.expected);
  }
}

TEST(MeetingCatalogue, SafariHasNothingToMatchWith) {
  const auto& safari = meeting_application(Id::safari);
  EXPECT_TRUE(safari.windows_executables.empty());
  EXPECT_TRUE(safari.linux_executables.empty());
  EXPECT_TRUE(safari.keywords.empty());
}

TEST(MeetingCatalogue, ListsEveryApplicationInTheEnumerationsOrderWithItsNames) {
  struct Names {
    Id id;
    const char* display;
    const char* log;
    const char* json;
  };
  const std::vector<Names> expected{
      {Id::zoom, "Zoom", "Zoom", "\"zoom\""},
      {Id::webex, "Webex", "Webex", "\"webex\""},
      {Id::teams, "Teams", "Teams", "\"teams\""},
      {Id::voov, "VooV Meeting", "Voov", "\"voov\""},
      {Id::discord, "Discord", "Discord", "\"discord\""},
      {Id::slack, "Slack", "Slack", "\"slack\""},
      {Id::chrome, "Chrome", "Chrome", "\"chrome\""},
      {Id::safari, "Safari", "Safari", "\"safari\""},
      {Id::dingtalk, "DingTalk", "Dingtalk", "\"dingtalk\""},
      {Id::lark, "Lark", "Lark", "\"lark\""},
  };
  const auto apps = meeting_applications();
  // Has to be fatal: the loop below uses one index for both lists.
  ASSERT_EQ(apps.size(), expected.size());
  for (std::size_t i = 0; i < apps.size(); ++i) {
    SCOPED_TRACE(expected[i].log);
    EXPECT_EQ(apps[i].id, expected[i].id);
    EXPECT_EQ(apps[i].display_name, expected[i].display);
    EXPECT_EQ(apps[i].log_name, expected[i].log);
    EXPECT_EQ(meeting_app_id_serialize(apps[i].id), expected[i].json);
    // Compares addresses: the lookup by id must give the very entry of the listed table, not an
    // equal copy.
    EXPECT_EQ(&meeting_application(apps[i].id), &apps[i]);
  }
}

TEST(MeetingCatalogue, StoredNamesAreLowerCase) {
  for (const auto& app : meeting_applications()) {
    // A capital letter A to Z in a stored executable name could never equal a file name that was
    // lowered before the comparison.
    for (auto list : {app.windows_executables, app.linux_executables, app.keywords})
      for (const auto& name : list) EXPECT_EQ(ascii_lower(name), name) << name;
  }
}

TEST(AsciiLower, ChangesOnlyAToZ) {
  EXPECT_EQ(ascii_lower("ZOOM.EXE"), "zoom.exe");
  // '@' and '[' are the neighbours of 'A' and 'Z', '`' and '{' those of 'a' and 'z'; a bound that
  // is off by one would change one of them.
  EXPECT_EQ(ascii_lower("AZaz@[`{09"), "azaz@[`{09");
  EXPECT_EQ(ascii_lower("ÄÖ飞书X"), "ÄÖ飞书x");
  EXPECT_EQ(ascii_lower(""), "");
}

TEST(LogNames, AreABracketedListInTheSelectionsOrderWithRepeats) {
  EXPECT_EQ(log_names(std::vector<Id>{Id::zoom, Id::teams}), "[Zoom, Teams]");
  // The selection is printed as given, without removing duplicates.
  EXPECT_EQ(log_names(std::vector<Id>{Id::voov, Id::voov, Id::dingtalk}), "[Voov, Voov, Dingtalk]");
  EXPECT_EQ(log_names(std::vector<Id>{}), "[]");
}

}  // namespace
}  // namespace tavro::meeting_monitor
