// The device id of "get_device_uuid": "30-" and the MD5 of the machine's
// hardware id, as 32 lower-case hex digits.
//
// The hardware id comes from the first source that gives one:
//   1. the machine id (/etc/machine-id, else /var/lib/dbus/machine-id) in
//      its application-specific form: the machine id itself is confidential
//      (machine-id(5)), so the id is HMAC-SHA256 over
//      `device_id_application_id` keyed with the machine id's 16 bytes, cut
//      to 16 bytes and marked as a version 4 UUID, in 32 lower-case hex
//      digits (systemd's sd_id128_get_machine_app_specific);
//   2. the firmware's product UUID (/sys/class/dmi/id/product_uuid): its
//      first line that is neither blank nor the header "uuid", trimmed, in
//      the letter case read.
// Both pass `is_valid_hardware_id` or the source fails. Nothing is cached:
// every call reads the files again.
//
// Any thread; no state. No child process runs.
#pragma once

#include <array>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::device {

// Where the sources are read (tests point them at fixtures).
struct DeviceIdSources {
  std::vector<std::filesystem::path> machine_id_files = {"/etc/machine-id", "/var/lib/dbus/machine-id"};
  std::filesystem::path product_uuid_file = "/sys/class/dmi/id/product_uuid";
};

// The fixed application id under which the machine id is hashed.
inline constexpr std::array<unsigned char, 16> device_id_application_id = {
    0x6b, 0x1e, 0x94, 0x3d, 0xc2, 0x57, 0x4a, 0x0f, 0x9d, 0x38, 0xe1, 0x72, 0x5c, 0xa6, 0x0b, 0x84};

// False for a text that cannot name a machine: blank; without a hex digit;
// whose hex digits are all 0 or all F (either case, separators ignored); or
// that is, trimmed and upper-cased, one of the firmware placeholders
// ("UNKNOWN", "NOT SPECIFIED", "DEFAULT STRING", "SYSTEM SERIAL NUMBER",
// "TO BE FILLED BY O.E.M.").
bool is_valid_hardware_id(std::string_view text);

// Source 1: the application-specific machine id, or none when no file gives
// a valid machine id (missing, unreadable, not 32 hex digits, rejected).
std::optional<std::string> read_machine_id_hardware_id(const DeviceIdSources& sources);

// Source 2: the product UUID, or "failed to read product_uuid: <os error>",
// "product_uuid is not valid UTF-8: <utf-8 error>" or
// "product_uuid is invalid or empty".
std::expected<std::string, std::string> read_product_uuid(const std::filesystem::path& file);

// The body of "get_device_uuid"; when both sources fail, the second one's
// error.
std::expected<std::string, std::string> get_device_uuid(const DeviceIdSources& sources = {});

}  // namespace tavro::device
