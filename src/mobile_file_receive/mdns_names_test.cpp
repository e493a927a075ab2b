/*
 * Checks the name rules on a table of computer names, then the full dotted names and the
 * sanitizer. No network or system name is read; each input is a literal.
 */
#include "mobile_file_receive/mdns_names.h"

#include <gtest/gtest.h>

namespace tavro::mobile_file_receive {
namespace {

// The "Tavro" fallback goes through the host rule too, hence "tavro-tavro", while a name with no
// usable ASCII gives "tavro" alone. Neighbouring separators are not merged, so two spaces become
// two dashes. The 70-character name is cut twice: to 63 for the instance label, then to 50 for the
// host part, which ends at "abcdef".
TEST(MdnsNames, LabelsFromTheComputerName) {
  const std::string seventy = "ABCDEFGHIJ-abcdefghij-0123456789-ABCDEFGHIJ-abcdefghij-0123456789-wxyz";
  ASSERT_EQ(seventy.size(), 70u);
  struct Case {
    const char* name;
    std::optional<std::string> computer;
    std::string instance_label, host_label;
  } cases[] = {
      {"missing", std::nullopt, "Tavro", "tavro-tavro"},
      {"blank", " \t\xE3\x80\x80 ", "Tavro", "tavro-tavro"},
      {"not_utf8", "PC\xFF", "Tavro", "tavro-tavro"},
      {"plain", "DESKTOP-AB12CD", "DESKTOP-AB12CD", "tavro-desktop-ab12cd"},
      {"trimmed", "  DESKTOP-AB12CD \n", "DESKTOP-AB12CD", "tavro-desktop-ab12cd"},
      {"dot", "my.pc", "my-pc", "tavro-my-pc"},
      {"nul", std::string("a\0b", 3), "a-b", "tavro-a-b"},
      {"non_ascii_only", "\xE5\xBD\x95\xE9\x9F\xB3", "\xE5\xBD\x95\xE9\x9F\xB3", "tavro"},
      {"two_separators", "Ann  PC_ x", "Ann  PC_ x", "tavro-ann--pc--x"},
      {"edge_dashes", "-Ann's PC-", "-Ann's PC-", "tavro-anns-pc"},
      {"seventy_characters", seventy, seventy.substr(0, 63),
       "tavro-abcdefghij-abcdefghij-0123456789-abcdefghij-abcdef"},
      {"cut_ends_in_dash", std::string(49, 'a') + "-b", std::string(49, 'a') + "-b", "tavro-" + std::string(49, 'a') + "-"},
      {"no_break_space", "Ann\xC2\xA0PC", "Ann\xC2\xA0PC", "tavro-ann-pc"},
  };
  for (const auto& c : cases) {
    const MdnsNames names = mdns_names_for(c.computer);
    EXPECT_EQ(names.instance_label, c.instance_label) << c.name;
    EXPECT_EQ(names.host_label, c.host_label) << c.name;
  }
}

TEST(MdnsNames, TheFourAbsoluteNames) {
  const MdnsNames names = mdns_names_for("DESKTOP-AB12CD");
  EXPECT_EQ(names.service_type_name, "_zembrolin._tcp.local.");
  EXPECT_EQ(names.instance_name, "DESKTOP-AB12CD._zembrolin._tcp.local.");
  EXPECT_EQ(names.host_name, "tavro-desktop-ab12cd.local.");
  EXPECT_EQ(names.device_info_name, "DESKTOP-AB12CD._device-info._tcp.local.");
  const MdnsNames fallback = mdns_names_for(std::nullopt);
  EXPECT_EQ(fallback.instance_name, "Tavro._zembrolin._tcp.local.");
  EXPECT_EQ(fallback.host_name, "tavro-tavro.local.");
}

TEST(MdnsNames, SanitizeReplacesDotsAndNulsOnly) {
  // The explicit length 9 keeps the embedded NUL; built from the pointer alone, the string would
  // end at "a.b".
  EXPECT_EQ(mdns_name_sanitize(std::string("a.b\0c d_e", 9)), "a-b-c d_e");
}

}  // namespace
}  // namespace tavro::mobile_file_receive
