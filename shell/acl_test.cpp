// Which window may create which label: a new window holds no right that its
// creator lacks.
#include "shell/acl.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

Grant grant(std::vector<std::string> windows, std::optional<std::uint32_t> scope = std::nullopt) {
  return Grant{PageOrigin::Local, std::move(windows), {}, scope};
}

// Two sets shaped as the program's: a main set of two windows and a settings
// set with a subset of its operations, whose shared operation carries a scope
// of the same entries under another number; and a window whose one operation
// carries a scope of other entries.
ResolvedAcl two_sets() {
  const std::vector<std::string> main = {"main-page", "meeting-recorder-window"};
  const std::vector<std::string> settings = {"setting-main-page"};
  ResolvedAcl acl;
  acl.allowed["plugin:fs|read_file"] = {grant(main), grant(settings)};
  acl.allowed["plugin:fs|write_file"] = {grant(main)};
  acl.allowed["plugin:http|fetch"] = {grant(main, 2)};
  acl.allowed["plugin:opener|open_url"] = {grant(main), grant(main, 1), grant(settings), grant(settings, 6),
                                           grant({"mail-page"}, 7)};
  acl.scopes[1] = Scope{{ScopeValue{{"url", "*"}}}, {}};
  acl.scopes[2] = Scope{{ScopeValue{{"url", "http://*:*"}}, ScopeValue{{"url", "https://*:*"}}}, {}};
  acl.scopes[6] = Scope{{ScopeValue{{"url", "*"}}}, {}};
  acl.scopes[7] = Scope{{ScopeValue{{"url", "mailto:*"}}}, {}};
  return acl;
}

TEST(RightsWithin, ALabelOfAWiderSetIsOutsideItsCreatorsRights) {
  const ResolvedAcl acl = two_sets();
  struct Case {
    std::string_view caller;
    std::string_view label;
    bool within;
  } cases[] = {
      {"main-page", "meeting-recorder-window", true},
      {"main-page", "setting-main-page", true},
      {"main-page", "a-label-of-no-set", true},
      {"meeting-recorder-window", "main-page", true},
      {"setting-main-page", "setting-main-page", true},
      {"setting-main-page", "a-label-of-no-set", true},
      {"setting-main-page", "main-page", false},
      {"setting-main-page", "meeting-recorder-window", false},
      {"a-label-of-no-set", "setting-main-page", false},
      {"a-label-of-no-set", "a-label-of-no-set", true},
      // The same operation with a scope of other entries is another right.
      {"setting-main-page", "mail-page", false},
      {"main-page", "mail-page", false},
      {"mail-page", "setting-main-page", false},
      // Labels are matched exactly, as the permission check matches them.
      {"setting-main-page", "Main-Page", true},
      {"setting-main-page", "main-page ", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rights_within(acl, c.label, c.caller), c.within) << c.caller << " creating " << c.label;
}

TEST(RightsWithin, AnOperationDeniedToTheCreatorIsARightItLacks) {
  ResolvedAcl acl = two_sets();
  acl.denied["plugin:fs|read_file"] = {grant({"setting-main-page"})};
  acl.allowed["plugin:fs|write_file"].push_back(grant({"setting-main-page"}));
  acl.allowed["plugin:http|fetch"].push_back(grant({"setting-main-page"}, 2));
  acl.allowed["plugin:opener|open_url"].push_back(grant({"setting-main-page"}, 1));
  EXPECT_FALSE(rights_within(acl, "main-page", "setting-main-page")) << "read_file is denied to the settings window";
  acl.denied.clear();
  EXPECT_TRUE(rights_within(acl, "main-page", "setting-main-page")) << "now it holds every right of the main set";
}

}  // namespace
}  // namespace shell
