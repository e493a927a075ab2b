#include "sentry/native_context.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <link.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "base/hex.h"
#include "sentry/scrub.h"

namespace tavro::sentry {
namespace {

constexpr int kMaxFrames = 128;

// The build id's first 16 bytes read as a little-endian GUID, as the
// endpoint names ELF debug files.
std::string debug_id_of(const std::vector<std::uint8_t>& id) {
  std::uint8_t g[16] = {};
  std::memcpy(g, id.data(), id.size() < 16 ? id.size() : 16);
  const Uuid guid{{g[3], g[2], g[1], g[0], g[5], g[4], g[7], g[6], g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]}};
  return guid.hyphenated();
}

std::vector<std::uint8_t> build_id_of(const dl_phdr_info& info) {
  for (int i = 0; i < info.dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info.dlpi_phdr[i];
    if (ph.p_type != PT_NOTE) continue;
    const auto* at = reinterpret_cast<const unsigned char*>(info.dlpi_addr + ph.p_vaddr);
    const auto* end = at + ph.p_memsz;
    while (at + sizeof(ElfW(Nhdr)) <= end) {
      const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(at);
      const auto* name = at + sizeof(ElfW(Nhdr));
      const auto* desc = name + ((note->n_namesz + 3) & ~3u);
      const auto* next = desc + ((note->n_descsz + 3) & ~3u);
      if (next > end) break;
      if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0)
        return {desc, desc + note->n_descsz};
      at = next;
    }
  }
  return {};
}

int add_module(dl_phdr_info* info, std::size_t, void* out) {
  auto& images = *static_cast<std::vector<DebugImage>*>(out);
  std::uint64_t low = std::numeric_limits<std::uint64_t>::max(), high = 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    low = std::min<std::uint64_t>(low, ph.p_vaddr);
    high = std::max<std::uint64_t>(high, ph.p_vaddr + ph.p_memsz);
  }
  if (high == 0) return 0;
  DebugImage image;
  std::string path = info->dlpi_name != nullptr ? info->dlpi_name : "";
  if (path.empty()) {
    std::error_code ignored;
    path = std::filesystem::read_symlink("/proc/self/exe", ignored).string();
  }
  image.code_file = scrub_text(path);
  if (const auto id = build_id_of(*info); !id.empty()) {
    image.code_id = base::lower_hex(id);
    image.debug_id = debug_id_of(id);
  }
  image.image_addr = info->dlpi_addr + low;
  image.image_size = high - low;
  images.push_back(std::move(image));
  return 0;
}

}  // namespace

json::Object native_contexts() {
  utsname names{};
  json::Object contexts;
  json::Object os;
  json::Object device;
  os.insert_or_assign("type", "os");
  os.insert_or_assign("name", "Linux");
  device.insert_or_assign("type", "device");
  if (::uname(&names) == 0) {
    // The node name is the host name: it is never read.
    os.insert_or_assign("kernel_version", std::string(names.version));
    os.insert_or_assign("version", std::string(names.release));
    device.insert_or_assign("arch", std::string(names.machine));
  }
  contexts.insert_or_assign("device", std::move(device));
  contexts.insert_or_assign("os", std::move(os));
  return contexts;
}

std::vector<DebugImage> loaded_modules() {
  std::vector<DebugImage> images;
  ::dl_iterate_phdr(&add_module, &images);
  return images;
}

Frame native_frame(std::uint64_t address, std::string_view module_path, std::string_view symbol) {
  Frame frame;
  frame.instruction_addr = address;
  // The loader names the program by the path it was started with, which
  // may be relative: its folders are left out.
  if (!module_path.starts_with('/') && module_path.find('/') != std::string_view::npos)
    module_path = module_path.substr(module_path.rfind('/') + 1);
  if (!module_path.empty()) frame.package = scrub_text(module_path);
  if (!symbol.empty()) {
    frame.symbol = std::string(symbol);
    int status = 0;
    const std::string mangled(symbol);
    char* demangled = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
    frame.function = status == 0 && demangled != nullptr ? std::string(demangled) : mangled;
    std::free(demangled);
  }
  return frame;
}

Stacktrace current_stacktrace(int skip) {
  void* addresses[kMaxFrames];
  const int count = ::backtrace(addresses, kMaxFrames);
  Stacktrace trace;
  // backtrace gives the innermost call first. This function is frame 0,
  // unless an interposed backtrace (a sanitizer's) put its own frame before
  // it: find this function among the first frames, by its symbol's address.
  int self = 0;
  for (int i = 0; i < count && i < 4; ++i) {
    Dl_info info{};
    if (::dladdr(addresses[i], &info) != 0 && info.dli_saddr == reinterpret_cast<void*>(&current_stacktrace)) {
      self = i;
      break;
    }
  }
  for (int i = count - 1; i > self + skip; --i) {
    Dl_info info{};
    const auto address = reinterpret_cast<std::uint64_t>(addresses[i]);
    if (::dladdr(addresses[i], &info) != 0) {
      trace.frames.push_back(native_frame(address, info.dli_fname != nullptr ? info.dli_fname : "",
                                          info.dli_sname != nullptr ? info.dli_sname : ""));
    } else {
      trace.frames.push_back(native_frame(address, "", ""));
    }
  }
  return trace;
}

}  // namespace tavro::sentry
