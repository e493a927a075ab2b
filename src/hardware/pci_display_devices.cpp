/*
 * Finds the display controllers in a sysfs-style folder of PCI devices. The folder paths are
 * collected and sorted before a file is read, because a directory is iterated in no particular
 * order and callers rely on that of the addresses. The numbers all come through read_hex, and the
 * first failure ends the listing with the path at fault.
 */
#include "hardware/pci_display_devices.h"

#include <algorithm>
#include <charconv>

#include "base/os_error.h"
#include "base/read_file.h"
#include "base/white_space.h"

namespace tavro::hardware {
namespace {

// The base class is the top byte of the 24-bit class code: 0x030200 >> 16 is 0x03.
constexpr std::uint32_t display_base_class = 0x03;

std::string failure(const std::filesystem::path& path, const std::error_code& error) {
  return path.string() + ": " + base::os_error_text(error);
}

// The number a sysfs attribute file holds ("0x030000\n").
std::expected<std::uint32_t, std::string> read_hex(const std::filesystem::path& file) {
  const auto text = base::read_whole_file(file);
  if (!text) return std::unexpected(failure(file, text.error()));
  std::string_view digits = base::trim_unicode_white_space(*text);
  if (digits.starts_with("0x") || digits.starts_with("0X")) digits.remove_prefix(2);
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  // The number must fill the whole text. "0x" alone leaves no digits, "0x12zz" stops early, and a
  // value beyond 32 bits sets the error.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    return std::unexpected(file.string() + ": not a hex number");
  }
  return value;
}

}  // namespace

std::expected<std::vector<PciDeviceId>, std::string> list_display_devices(
    const std::filesystem::path& devices_folder) {
  std::error_code error;
  std::filesystem::directory_iterator entries(devices_folder, error);
  if (error) return std::unexpected(failure(devices_folder, error));
  std::vector<std::filesystem::path> addresses;
  for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    if (error) return std::unexpected(failure(devices_folder, error));
    addresses.push_back(entries->path());
  }
  // An increment that fails turns the iterator into the end iterator, so the loop stops without
  // reaching its own check and the error is caught here.
  if (error) return std::unexpected(failure(devices_folder, error));
  std::ranges::sort(addresses);

  std::vector<PciDeviceId> devices;
  for (const auto& address : addresses) {
    const auto device_class = read_hex(address / "class");
    if (!device_class) return std::unexpected(device_class.error());
    // The other devices are skipped before their vendor and device files are read, so a fault in
    // those cannot fail the listing.
    if ((*device_class >> 16) != display_base_class) continue;
    const auto vendor = read_hex(address / "vendor");
    if (!vendor) return std::unexpected(vendor.error());
    const auto device = read_hex(address / "device");
    if (!device) return std::unexpected(device.error());
    devices.push_back({static_cast<std::uint16_t>(*vendor), static_cast<std::uint16_t>(*device)});
  }
  return devices;
}

}  // namespace tavro::hardware
