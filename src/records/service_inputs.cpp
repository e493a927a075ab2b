/*
 * Turns JSON values into the input records of four commands. Each RecordSchema specialization ties
 * a record's JSON keys to its members and marks them required or optional. The read functions at
 * the end pass the value to json::read_as, which works from the schema of the requested type and
 * gives back the record or an error text. Tuple order matters, because it is also the order of
 * positions in the array form.
 */
#include "records/service_inputs.h"

#include "json/codec.h"

namespace tavro::json {

template <>
struct RecordSchema<records::StartMeetingMonitorInput> {
  using R = records::StartMeetingMonitorInput;
  // The name shows up in error texts, such as "expected struct StartMeetingMonitorInput with 1
  // element", so renaming it changes what callers receive.
  static constexpr std::string_view name = "StartMeetingMonitorInput";
  static constexpr auto fields = std::tuple{required_field("selectedApplicationIds", &R::selected_application_ids)};
};

template <>
struct RecordSchema<records::RegisterRecordingShortcutInput> {
  using R = records::RegisterRecordingShortcutInput;
  static constexpr std::string_view name = "RegisterRecordingShortcutInput";
  static constexpr auto fields = std::tuple{
      required_field("accelerator", &R::accelerator),
      required_field("label", &R::label),
  };
};

// Elements of the probes list are read through this schema, so a probe may be an object or a
// two-element array such as ["h",80].
template <>
struct RecordSchema<records::NetworkConnectivityProbe> {
  using R = records::NetworkConnectivityProbe;
  static constexpr std::string_view name = "NetworkConnectivityProbe";
  static constexpr auto fields = std::tuple{
      required_field("host", &R::host),
      required_field("port", &R::port),
  };
};

template <>
struct RecordSchema<records::NetworkConnectivityInput> {
  using R = records::NetworkConnectivityInput;
  static constexpr std::string_view name = "NetworkConnectivityInput";
  // The required probes sit second, so the array form needs a null before them when there are no
  // URLs: [null,[["h",80]],5000].
  static constexpr auto fields = std::tuple{
      optional_field("httpUrls", &R::http_urls),
      required_field("probes", &R::probes),
      optional_field("timeoutMs", &R::timeout_ms),
  };
};

template <>
struct RecordSchema<records::CheckAppUpdateInput> {
  using R = records::CheckAppUpdateInput;
  static constexpr std::string_view name = "CheckAppUpdateInput";
  static constexpr auto fields = std::tuple{
      required_field("endpoint", &R::endpoint),
      optional_field("headers", &R::headers),
      optional_field("timeoutMs", &R::timeout_ms),
      optional_field("allowDowngrades", &R::allow_downgrades),
  };
};

}  // namespace tavro::json

namespace tavro::records {

std::expected<StartMeetingMonitorInput, std::string> read_start_meeting_monitor_input(const json::Value& value) {
  return json::read_as<StartMeetingMonitorInput>(value);
}

std::expected<RegisterRecordingShortcutInput, std::string> read_register_recording_shortcut_input(
    const json::Value& value) {
  return json::read_as<RegisterRecordingShortcutInput>(value);
}

std::expected<NetworkConnectivityInput, std::string> read_network_connectivity_input(const json::Value& value) {
  return json::read_as<NetworkConnectivityInput>(value);
}

std::expected<CheckAppUpdateInput, std::string> read_check_app_update_input(const json::Value& value) {
  return json::read_as<CheckAppUpdateInput>(value);
}

}  // namespace tavro::records
