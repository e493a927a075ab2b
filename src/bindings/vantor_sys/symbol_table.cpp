/*
 * Turns a library path into a table of typed function pointers. The load function registers the
 * folder, loads the library, and collects raw addresses in an array indexed like kEntryPointNames.
 * Only when every name has been found does assign cast them into the fields, so a caller gets
 * either a full table or an error text, not a half-filled table.
 */
#include "bindings/vantor_sys/symbol_table.h"

#include "platform/dynamic_library.h"
#include "shell/log.h"

namespace tavro::vantor_sys {
namespace fs = std::filesystem;
namespace {

// The indexes must follow kEntryPointNames: s[5] holds the address found for "vantor_run". The
// casts accept any address, so the compiler would not notice two swapped lines. A new entry point
// needs a name there, a field in the struct and a line here with the same index.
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

std::expected<VantorEntryPoints, std::string> vantor_symbol_table_load(const fs::path& dll,
                                                                       platform::LibrarySearchPath& search) {
  const fs::path folder = dll.parent_path();
  // A bare file name such as "libvantor.so" has an empty parent path and stops here, before the
  // search list or the loader is touched.
  if (folder.empty()) return std::unexpected(std::string("Invalid DLL path: no parent directory"));
  if (!search.add(folder)) LOG_WARN(kLoaderLogTarget, "DllSearchPath::add failed for: {}", folder.string());

  auto library = platform::load_library(dll, search);
  if (!library) return std::unexpected("Failed to load library: " + library.error());

  std::array<void*, kEntryPointNames.size()> symbols{};
  for (std::size_t i = 0; i < kEntryPointNames.size(); ++i) {
    const std::string name(kEntryPointNames[i]);
    auto symbol = platform::library_symbol(*library, name.c_str());
    if (!symbol) return std::unexpected("Failed to get " + name + ": " + symbol.error());
    symbols[i] = *symbol;
  }
  VantorEntryPoints table;
  table.library = *library;
  assign(table, symbols);
  return table;
}

}  // namespace tavro::vantor_sys
