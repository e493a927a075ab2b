// The display controllers among the PCI devices that sysfs lists.
//
// Any thread; reads the folder anew on each call.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace tavro::hardware {

struct PciDeviceId {
  std::uint16_t vendor = 0;
  std::uint16_t device = 0;
};

// The devices of `devices_folder` (one folder per PCI address, holding the
// files "class", "vendor" and "device" as hex numbers) whose base class is
// 0x03, in the byte order of their addresses. A folder or file that cannot
// be read, or a number that is not one, fails the whole listing with
// "<path>: <os error>" or "<path>: not a hex number".
std::expected<std::vector<PciDeviceId>, std::string> list_display_devices(
    const std::filesystem::path& devices_folder);

}  // namespace tavro::hardware
