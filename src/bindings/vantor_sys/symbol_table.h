#pragma once
// Loading the engine library and resolving its 18 entry points.
#include <array>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/library_search_path.h"
#include "vantor_abi.h"

namespace tavro::vantor_sys {

// The library handle and the entry points, in the order they are resolved.
// The library is never unloaded, so the pointers stay valid for the life of
// the process.
struct VantorEntryPoints {
  void* library = nullptr;
  vantor_config_init_fn vantor_config_init = nullptr;
  vantor_stream_config_init_fn vantor_stream_config_init = nullptr;
  vantor_stream_buffer_info_init_fn vantor_stream_buffer_info_init = nullptr;
  vantor_init_fn vantor_init = nullptr;
  vantor_stop_fn vantor_stop = nullptr;
  vantor_run_fn vantor_run = nullptr;
  vantor_free_response_fn vantor_free_response = nullptr;
  vantor_finalize_fn vantor_finalize = nullptr;
  vantor_stream_create_fn vantor_stream_create = nullptr;
  vantor_stream_accept_waveform_fn vantor_stream_accept_waveform = nullptr;
  vantor_stream_try_accept_waveform_fn vantor_stream_try_accept_waveform = nullptr;
  vantor_stream_process_fn vantor_stream_process = nullptr;
  vantor_stream_get_result_fn vantor_stream_get_result = nullptr;
  vantor_stream_get_buffer_info_fn vantor_stream_get_buffer_info = nullptr;
  vantor_stream_input_finished_fn vantor_stream_input_finished = nullptr;
  vantor_stream_reset_fn vantor_stream_reset = nullptr;
  vantor_stream_free_result_fn vantor_stream_free_result = nullptr;
  vantor_stream_destroy_fn vantor_stream_destroy = nullptr;
};

inline constexpr std::array<std::string_view, 18> kEntryPointNames = {
    "vantor_config_init", "vantor_stream_config_init", "vantor_stream_buffer_info_init",
    "vantor_init", "vantor_stop", "vantor_run", "vantor_free_response", "vantor_finalize",
    "vantor_stream_create", "vantor_stream_accept_waveform", "vantor_stream_try_accept_waveform",
    "vantor_stream_process", "vantor_stream_get_result", "vantor_stream_get_buffer_info",
    "vantor_stream_input_finished", "vantor_stream_reset", "vantor_stream_free_result",
    "vantor_stream_destroy"};

// Application-log target of the loader's warning.
inline constexpr std::string_view kLoaderLogTarget = "tavrodesktop_lib::bindings::vantor_sys::platform_linux";

// Loads the library at dll (platform::load_library) and resolves the entry
// points in table order, stopping at the first missing one. The library's
// folder joins the search list first; when that fails, the warning
// "DllSearchPath::add failed for: <folder>" goes to the application log at
// warning level and loading goes on. Errors:
//   "Invalid DLL path: no parent directory"
//   "Failed to load library: dlopen failed: <dlerror()>"
//   "Failed to get <export>: dlsym failed: <dlerror()>"
// (", but system did not report the error" in place of ": <…>" when dlerror()
// has nothing). A library once loaded stays loaded, also after a failure.
std::expected<VantorEntryPoints, std::string> vantor_symbol_table_load(
    const std::filesystem::path& dll,
    platform::LibrarySearchPath& search = platform::process_library_search_path());

}  // namespace tavro::vantor_sys
