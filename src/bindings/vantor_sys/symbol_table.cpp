#include "bindings/vantor_sys/symbol_table.h"

#include <dlfcn.h>

#include <cstdio>
#include <set>

#include "bindings/vantor_sys/elf_needed.h"

namespace tavro::vantor_sys {
namespace fs = std::filesystem;
namespace {

constexpr int kMaxDependencyDepth = 8;

std::string loader_text(const char* call, const char* error) {
  return error != nullptr ? std::string(call) + " failed: " + error
                          : std::string(call) + " failed, but system did not report the error";
}

// Loads, deepest first, the libraries that `file` needs and that lie in one
// of the listed folders, so that the dynamic loader finds them already
// loaded. Failures are left for the final dlopen to report.
void preload_dependencies(const fs::path& file, const std::vector<fs::path>& folders, std::set<std::string>& seen,
                          int depth) {
  if (depth > kMaxDependencyDepth) return;
  for (const std::string& name : elf_needed_libraries(file)) {
    if (!seen.insert(name).second) continue;
    for (const fs::path& folder : folders) {
      std::error_code ec;
      const fs::path candidate = folder / name;
      if (!fs::is_regular_file(candidate, ec)) continue;
      preload_dependencies(candidate, folders, seen, depth + 1);
      dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);  // kept loaded, like the engine itself
      break;
    }
  }
}

void assign(VantorEntryPoints& t, const std::array<void*, kEntryPointNames.size()>& s) {
  t.vantor_config_init = reinterpret_cast<vantor_config_init_fn>(s[0]);
  t.vantor_stream_config_init = reinterpret_cast<vantor_stream_config_init_fn>(s[1]);
  t.vantor_stream_buffer_info_init = reinterpret_cast<vantor_stream_buffer_info_init_fn>(s[2]);
  t.vantor_init = reinterpret_cast<vantor_init_fn>(s[3]);
  t.vantor_stop = reinterpret_cast<vantor_stop_fn>(s[4]);
  t.vantor_run = reinterpret_cast<vantor_run_fn>(s[5]);
  t.vantor_free_response = reinterpret_cast<vantor_free_response_fn>(s[6]);
  t.vantor_finalize = reinterpret_cast<vantor_finalize_fn>(s[7]);
  t.vantor_stream_create = reinterpret_cast<vantor_stream_create_fn>(s[8]);
  t.vantor_stream_accept_waveform = reinterpret_cast<vantor_stream_accept_waveform_fn>(s[9]);
  t.vantor_stream_try_accept_waveform = reinterpret_cast<vantor_stream_try_accept_waveform_fn>(s[10]);
  t.vantor_stream_process = reinterpret_cast<vantor_stream_process_fn>(s[11]);
  t.vantor_stream_get_result = reinterpret_cast<vantor_stream_get_result_fn>(s[12]);
  t.vantor_stream_get_buffer_info = reinterpret_cast<vantor_stream_get_buffer_info_fn>(s[13]);
  t.vantor_stream_input_finished = reinterpret_cast<vantor_stream_input_finished_fn>(s[14]);
  t.vantor_stream_reset = reinterpret_cast<vantor_stream_reset_fn>(s[15]);
  t.vantor_stream_free_result = reinterpret_cast<vantor_stream_free_result_fn>(s[16]);
  t.vantor_stream_destroy = reinterpret_cast<vantor_stream_destroy_fn>(s[17]);
}

}  // namespace

std::expected<VantorEntryPoints, std::string> vantor_symbol_table_load(const fs::path& dll, DllSearchPath& search,
                                                                       const LoaderWarning& warn) {
  const fs::path folder = dll.parent_path();
  if (folder.empty()) return std::unexpected(std::string("Invalid DLL path: no parent directory"));
  if (!search.add(folder) && warn) warn(kLoaderLogTarget, "DllSearchPath::add failed for: " + folder.string());

  std::set<std::string> seen;
  preload_dependencies(dll, search.folders(), seen, 0);

  dlerror();
  void* library = dlopen(dll.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return std::unexpected("Failed to load library: " + loader_text("dlopen", dlerror()));

  std::array<void*, kEntryPointNames.size()> symbols{};
  for (std::size_t i = 0; i < kEntryPointNames.size(); ++i) {
    const std::string name(kEntryPointNames[i]);
    dlerror();
    symbols[i] = dlsym(library, name.c_str());
    if (symbols[i] == nullptr) return std::unexpected("Failed to get " + name + ": " + loader_text("dlsym", dlerror()));
  }
  VantorEntryPoints table;
  table.library = library;
  assign(table, symbols);
  return table;
}

std::expected<VantorEntryPoints, std::string> vantor_symbol_table_load(const fs::path& dll) {
  return vantor_symbol_table_load(dll, process_dll_search_path(), [](std::string_view target, std::string_view text) {
    const std::string line = "[WARN] " + std::string(target) + ": " + std::string(text) + "\n";
    std::fputs(line.c_str(), stderr);
  });
}

}  // namespace tavro::vantor_sys
