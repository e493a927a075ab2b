#include "hardware/pci_names.h"

extern "C" {
#include <pci/pci.h>
}

#include <csetjmp>
#include <cstdarg>
#include <cstdio>

namespace tavro::hardware {
namespace {

// libpci reports a fault (a list it cannot parse, memory exhausted) through
// a callback that must not return, and its default one ends the process.
// Ours jumps back to the call that is running on this thread; the jump
// crosses only libpci's C frames.
struct PendingCall {
  std::jmp_buf jump;
  char message[512];
};
thread_local PendingCall* pending_call = nullptr;

// GNU attribute form: libpci declares the callback type with it, and clang
// takes it as part of that type.
extern "C" __attribute__((noreturn)) void on_pci_fault(char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(pending_call->message, sizeof pending_call->message, format, args);
  va_end(args);
  std::longjmp(pending_call->jump, 1);
}

extern "C" void ignore_pci_message(char*, ...) {}

}  // namespace

struct PciNames::Access {
  pci_access* pci = nullptr;
  std::string ids_file;
};

PciNames::PciNames(const std::filesystem::path& ids_file) : access_(std::make_unique<Access>()) {
  access_->ids_file = ids_file.string();
  access_->pci = pci_alloc();
  access_->pci->error = on_pci_fault;
  access_->pci->warning = ignore_pci_message;
  access_->pci->debug = ignore_pci_message;
  // No cache in the home folder, no network look-ups.
  access_->pci->id_lookup_mode = 0;
  pci_set_name_list_path(access_->pci, access_->ids_file.data(), 0);
}

PciNames::~PciNames() {
  if (access_->pci) pci_cleanup(access_->pci);
}

std::expected<std::string, std::string> PciNames::name(PciDeviceId id) {
  PendingCall call{};
  char name[256] = {};
  pending_call = &call;
  if (setjmp(call.jump) != 0) {
    pending_call = nullptr;
    std::string message(call.message);
    while (!message.empty() && message.back() == '\n') message.pop_back();
    return std::unexpected(std::move(message));
  }
  const char* found = pci_lookup_name(access_->pci, name, sizeof name,
                                      PCI_LOOKUP_VENDOR | PCI_LOOKUP_DEVICE | PCI_LOOKUP_NO_HWDB, id.vendor, id.device);
  pending_call = nullptr;
  return std::string(found ? found : name);
}

}  // namespace tavro::hardware
