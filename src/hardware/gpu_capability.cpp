/*
 * Turns the PCI display devices into adapter names and a verdict on whether a real adapter is
 * among them. gpu_vm_detection lists the devices, looks up their names and hands these to
 * gpu_capability_of, which trims and judges them. A failure on the way is logged and gives the
 * empty result, never a partial list.
 */
#include "hardware/gpu_capability.h"

#include <algorithm>

#include "base/ascii_case.h"
#include "base/white_space.h"
#include "hardware/pci_display_devices.h"
#include "hardware/pci_names.h"
#include "json/writer.h"
#include "shell/log.h"

namespace tavro::hardware {
namespace {

constexpr std::string_view log_target = "tavrodesktop_lib::hardware";

// The result equals that of a computer without adapters; only the log line tells the two apart.
WindowsGpuCapability detection_failed(std::string_view error) {
  LOG_WARN(log_target, "windows gpu detection failed: {}", error);
  return {};
}

}  // namespace

bool is_virtual_adapter(std::string_view name) {
  const std::string folded = base::ascii_lowercase(name);
  return std::ranges::any_of(virtual_adapter_markers,
                             [&](std::string_view marker) { return folded.find(marker) != std::string::npos; });
}

WindowsGpuCapability gpu_capability_of(const std::vector<std::string>& names) {
  WindowsGpuCapability capability;
  for (const auto& name : names) {
    const std::string_view trimmed = base::trim_unicode_white_space(name);
    if (trimmed.empty()) continue;
    capability.adapter_names.emplace_back(trimmed);
  }
  // False when no name is left, since any_of over an empty list is false.
  capability.available = std::ranges::any_of(capability.adapter_names,
                                              [](const std::string& name) { return !is_virtual_adapter(name); });
  return capability;
}

WindowsGpuCapability gpu_vm_detection(const GpuSources& sources) {
  const auto devices = list_display_devices(sources.pci_devices);
  if (!devices) return detection_failed(devices.error());
  // Returns before libpci is set up, so an ID list that cannot be parsed gives no warning when
  // there is nothing to name.
  if (devices->empty()) return {};
  PciNames names(sources.pci_ids);
  std::vector<std::string> adapter_names;
  for (const PciDeviceId id : *devices) {
    auto name = names.name(id);
    // One failed look-up discards the names already collected.
    if (!name) return detection_failed(name.error());
    adapter_names.push_back(std::move(*name));
  }
  return gpu_capability_of(adapter_names);
}

std::string write_windows_gpu_capability(const WindowsGpuCapability& capability) {
  json::Writer writer;
  writer.begin_object();
  writer.key("available");
  writer.boolean(capability.available);
  writer.key("adapterNames");
  writer.begin_array();
  for (const auto& name : capability.adapter_names) writer.string(name);
  writer.end_array();
  writer.end_object();
  return writer.take();
}

}  // namespace tavro::hardware
