/*
 * Holds a fixed table of meeting applications and answers questions about it by id. A process file
 * name is lowered once with ascii_lower and then compared whole with an entry's Windows and Linux
 * names, which is why those are stored in lower case. Lookup by id is plain indexing, so it relies
 * on the table following the enumeration's order, and that is checked at compile time. Nothing
 * here changes at run time, and the spans and references handed out point into static storage.
 */
#include "meeting_monitor/catalogue.h"

#include <array>

#include "base/json_quote.h"
#include "json/enumeration.h"

namespace tavro::meeting_monitor {
namespace {

using namespace std::string_view_literals;
using Id = MeetingApplicationId;

// The Linux names are the file names that /proc/<pid>/exe shows for the
// applications' Linux clients (Flatpak and Snap builds run the same files).
constexpr std::array zoom_windows{"zoom.exe"sv, "cpthost.exe"sv};
constexpr std::array zoom_linux{"zoom"sv};
// Keywords play no part in meeting_app_matches_process, which reads just the two executable lists:
// a process named "zoom workplace" does not match.
constexpr std::array zoom_keywords{"zoom"sv, "zoom workplace"sv};
constexpr std::array webex_windows{"webex.exe"sv, "ciscocollabhost.exe"sv, "ptoneclk.exe"sv};
constexpr std::array webex_linux{"webex"sv, "ciscocollabhost"sv};
constexpr std::array webex_keywords{"webex"sv, "cisco webex"sv};
constexpr std::array teams_windows{"teams.exe"sv, "ms-teams.exe"sv, "msteams.exe"sv};
constexpr std::array teams_linux{"teams"sv, "teams-for-linux"sv};
constexpr std::array teams_keywords{"microsoft teams"sv, "teams machine-wide installer"sv};
constexpr std::array voov_windows{"voovmeeting.exe"sv, "tencentmeeting.exe"sv, "wemeetapp.exe"sv, "腾讯会议.exe"sv};
constexpr std::array voov_linux{"wemeetapp"sv};
constexpr std::array voov_keywords{"voov meeting"sv, "tencent meeting"sv, "tencentmeeting"sv, "wemeet"sv, "腾讯会议"sv};
constexpr std::array discord_windows{"discord.exe"sv};
constexpr std::array discord_linux{"discord"sv};
constexpr std::array discord_keywords{"discord"sv};
constexpr std::array slack_windows{"slack.exe"sv};
constexpr std::array slack_linux{"slack"sv};
constexpr std::array slack_keywords{"slack"sv};
constexpr std::array chrome_windows{"chrome.exe"sv};
constexpr std::array chrome_linux{"chrome"sv, "google-chrome"sv};
constexpr std::array chrome_keywords{"google chrome"sv};
constexpr std::array dingtalk_windows{"dingtalk.exe"sv, "dingding.exe"sv, "钉钉.exe"sv};
constexpr std::array dingtalk_linux{"dingtalk"sv, "com.alibabainc.dingtalk"sv};
constexpr std::array dingtalk_keywords{"dingtalk"sv, "dingding"sv, "钉钉"sv};
constexpr std::array lark_windows{"lark.exe"sv, "feishu.exe"sv, "飞书.exe"sv};
constexpr std::array lark_linux{"lark"sv, "feishu"sv};
constexpr std::array lark_keywords{"lark"sv, "feishu"sv, "飞书"sv};

// The spans refer to the arrays above, which have static storage, so they stay valid for the whole
// run. A new application needs its entry at the position of its enumeration value, or the build
// stops at the checks below.
constexpr std::array<MeetingApplication, 10> catalogue{{
    {Id::zoom, "Zoom", "Zoom", zoom_windows, zoom_linux, zoom_keywords},
    {Id::webex, "Webex", "Webex", webex_windows, webex_linux, webex_keywords},
    {Id::teams, "Teams", "Teams", teams_windows, teams_linux, teams_keywords},
    {Id::voov, "VooV Meeting", "Voov", voov_windows, voov_linux, voov_keywords},
    {Id::discord, "Discord", "Discord", discord_windows, discord_linux, discord_keywords},
    {Id::slack, "Slack", "Slack", slack_windows, slack_linux, slack_keywords},
    {Id::chrome, "Chrome", "Chrome", chrome_windows, chrome_linux, chrome_keywords},
    {Id::safari, "Safari", "Safari", {}, {}, {}},
    {Id::dingtalk, "DingTalk", "Dingtalk", dingtalk_windows, dingtalk_linux, dingtalk_keywords},
    {Id::lark, "Lark", "Lark", lark_windows, lark_linux, lark_keywords},
}};

static_assert(catalogue.size() == json::EnumNames<Id>::names.size(), "one entry per application id");
// meeting_application indexes by the id's number, so an entry out of place would silently answer
// for another application. Safari, the eighth entry, must therefore have the value 7.
static_assert([] {
  for (std::size_t i = 0; i < catalogue.size(); ++i)
    if (static_cast<std::size_t>(catalogue[i].id) != i) return false;
  return true;
}(), "entries in the enumeration's order");

bool contains(std::span<const std::string_view> names, std::string_view name) {
  for (const auto& candidate : names)
    if (candidate == name) return true;
  return false;
}

}  // namespace

std::span<const MeetingApplication> meeting_applications() { return catalogue; }

// The index is not checked at run time: `id` must be one of the enumeration's values, 0 to 9. The
// reference is to the table's own entry, not to a copy.
const MeetingApplication& meeting_application(MeetingApplicationId id) {
  return catalogue[static_cast<std::size_t>(id)];
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  // UTF-8 bytes of non-ASCII characters are 0x80 or above, so they fall outside 'A' to 'Z'. For
  // 'Z' the sum is 90 - 65 + 97 = 122, which is 'z'.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool meeting_app_matches_process(MeetingApplicationId id, std::string_view file_name) {
  const std::string name = ascii_lower(file_name);
  const auto& app = meeting_application(id);
  return contains(app.windows_executables, name) || contains(app.linux_executables, name);
}

std::string meeting_app_id_serialize(MeetingApplicationId id) { return base::json_quoted(json::enum_name(id)); }

std::string log_names(std::span<const MeetingApplicationId> ids) {
  std::string out = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) out += ", ";
    out += meeting_application(ids[i]).log_name;
  }
  out += ']';
  return out;
}

}  // namespace tavro::meeting_monitor
