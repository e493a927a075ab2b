#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "json/enumeration.h"
#include "json/value.h"

// The inputs of "start_meeting_monitor", "register_recording_shortcut",
// "check_network_connectivity" and "check_app_update". The readers check shape and
// kinds only (an empty host, port 0 or a blank accelerator are the commands' to
// reject). The bridge hands each reader the member under the command's `input` key.
namespace tavro::records {

enum class MeetingApplicationId : std::uint8_t {
  zoom, webex, teams, voov, discord, slack, chrome, safari, dingtalk, lark
};

struct StartMeetingMonitorInput {
  std::vector<MeetingApplicationId> selected_application_ids;  // in order, repeats kept

  friend bool operator==(const StartMeetingMonitorInput&, const StartMeetingMonitorInput&) = default;
};

struct RegisterRecordingShortcutInput {
  std::string accelerator;
  std::string label;

  friend bool operator==(const RegisterRecordingShortcutInput&, const RegisterRecordingShortcutInput&) = default;
};

struct NetworkConnectivityProbe {
  std::string host;
  std::uint16_t port = 0;

  friend bool operator==(const NetworkConnectivityProbe&, const NetworkConnectivityProbe&) = default;
};

struct NetworkConnectivityInput {
  std::optional<std::vector<std::string>> http_urls;
  std::vector<NetworkConnectivityProbe> probes;
  std::optional<std::uint64_t> timeout_ms;

  friend bool operator==(const NetworkConnectivityInput&, const NetworkConnectivityInput&) = default;
};

struct CheckAppUpdateInput {
  std::string endpoint;
  std::optional<std::unordered_map<std::string, std::string>> headers;  // names kept exactly as given
  std::optional<std::uint64_t> timeout_ms;
  std::optional<bool> allow_downgrades;

  friend bool operator==(const CheckAppUpdateInput&, const CheckAppUpdateInput&) = default;
};

// Value reading of each input (object form, or an array holding every field at its
// position; each probe is read the same way). Gives the record whole or the reason
// of the first fault.
std::expected<StartMeetingMonitorInput, std::string> read_start_meeting_monitor_input(const json::Value& value);
std::expected<RegisterRecordingShortcutInput, std::string> read_register_recording_shortcut_input(
    const json::Value& value);
std::expected<NetworkConnectivityInput, std::string> read_network_connectivity_input(const json::Value& value);
std::expected<CheckAppUpdateInput, std::string> read_check_app_update_input(const json::Value& value);

}  // namespace tavro::records

template <>
struct tavro::json::EnumNames<tavro::records::MeetingApplicationId> {
  static constexpr std::array<std::string_view, 10> names{"zoom",  "webex",  "teams",  "voov",     "discord",
                                                          "slack", "chrome", "safari", "dingtalk", "lark"};
};
