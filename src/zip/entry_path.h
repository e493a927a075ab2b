// Where an entry may be unpacked: its name as a path that stays inside the
// folder it is unpacked into.
//
// Guaranteed: a returned path is relative, not empty, and made only of
// parts that are neither "." nor ".." and hold no separator or NUL; joined
// to any folder it names something inside that folder (links aside, which
// unpacking never creates). Pure function, any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace tavro::zip {

// The entry name as a relative path, or none when the entry must not be
// unpacked: the name holds a NUL, starts with a separator (an absolute
// name), starts with a drive ("C:"), or has a ".." part anywhere, or has no
// part left. '/' and '\' both separate parts, since archives made on
// Windows use either; "." parts and empty parts are dropped.
std::optional<std::filesystem::path> enclosed_entry_path(std::string_view name);

}  // namespace tavro::zip
