// The GPU capability of "get_windows_gpu_capability": whether the computer
// has a video adapter that is a real display adapter rather than a virtual,
// remote or basic one, and the names of all its video adapters.
//
// The adapters are the PCI devices of display class 0x03 under the sysfs
// PCI devices folder, in the order of their addresses, each named
// "<vendor> <device>" by libpci from the PCI ID list.
//
// Any thread; nothing is kept between calls.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::hardware {

struct WindowsGpuCapability {
  bool available = false;
  std::vector<std::string> adapter_names;
};

// Where the adapters are read (tests point them at fixtures).
struct GpuSources {
  std::filesystem::path pci_devices = "/sys/bus/pci/devices";
  std::filesystem::path pci_ids = "/usr/share/misc/pci.ids";
};

// An adapter whose name, with ASCII A to Z lower-cased, contains one of
// these anywhere is virtual.
inline constexpr std::array<std::string_view, 8> virtual_adapter_markers = {
    "microsoft basic", "remote", "virtual", "vmware", "parallels", "hyper-v", "citrix", "mirage"};

bool is_virtual_adapter(std::string_view name);

// The capability of these names: each trimmed of Unicode white space, blank
// ones left out, the rest in order (duplicates kept); available when one of
// them is not virtual.
WindowsGpuCapability gpu_capability_of(const std::vector<std::string>& names);

// The body of the command. Never fails: when the devices cannot be read it
// logs "windows gpu detection failed: <error>" at warn level under
// "tavrodesktop_lib::hardware" and answers the empty result.
WindowsGpuCapability gpu_vm_detection(const GpuSources& sources = {});

// {"available":<bool>,"adapterNames":[<texts>]}.
std::string write_windows_gpu_capability(const WindowsGpuCapability& capability);

}  // namespace tavro::hardware
