// Where the runtime model files are: the "runtime-models" folder of the
// application's resource folder when it exists there, otherwise the one
// beside the executable (whether it exists or not), and the four files in
// it. Only paths are computed; no model file is looked at.
//
// Guaranteed: every path is read as UTF-8 (ill-formed bytes become U+FFFD)
// with "/" as separator (a backslash becomes "/"). Pure apart from one
// existence test; any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "records/replies.h"

namespace tavro::vantor {

// `resource_dir` is the shell's answer for the resource folder, `current_exe`
// the running executable's path (each a path or the failure's text). Errors:
// "Failed to resolve app resource dir: <error>", "Failed to resolve current
// exe: <error>", "Failed to resolve current exe dir".
std::expected<records::TranscriptionRuntimeResources, std::string> runtime_models_resolve(
    const std::expected<std::filesystem::path, std::string>& resource_dir,
    const std::expected<std::filesystem::path, std::string>& current_exe);

}  // namespace tavro::vantor
