// PCI vendor and device names from a PCI ID list, through libpci.
//
// Only the given list is consulted: neither udev's hardware database, the
// user's cache nor the network. Not thread-safe: one object per thread.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "hardware/pci_display_devices.h"

namespace tavro::hardware {

class PciNames {
 public:
  explicit PciNames(const std::filesystem::path& ids_file);
  ~PciNames();
  PciNames(const PciNames&) = delete;
  PciNames& operator=(const PciNames&) = delete;

  // "<vendor> <device>" as libpci names them; libpci's own wording for an
  // id the list lacks (the number in place of the name). Fails with
  // libpci's message when the list cannot be parsed.
  std::expected<std::string, std::string> name(PciDeviceId id);

 private:
  struct Access;
  std::unique_ptr<Access> access_;
};

}  // namespace tavro::hardware
