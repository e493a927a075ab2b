// The device commands: synchronous wrappers with their bodies in device/ and
// hardware/. They take no argument and hand nothing to the crash-report
// client.
#include "base/json_quote.h"
#include "bridge/commands.h"
#include "device/device_identity.h"
#include "device/device_name.h"
#include "hardware/gpu_capability.h"

namespace tavro::bridge {
namespace {

void reply_text(Call& call, const std::expected<std::string, std::string>& text) {
  if (!text) return call.reject(text.error());
  call.resolve(base::json_quoted(*text));
}

}  // namespace

void get_device_uuid(Call& call) { reply_text(call, device::get_device_uuid()); }

void get_device_name(Call& call) { reply_text(call, device::get_device_name()); }

void get_windows_gpu_capability(Call& call) {
  call.resolve(hardware::write_windows_gpu_capability(hardware::gpu_vm_detection()));
}

}  // namespace tavro::bridge
