// The two searches of a model folder: the model file (the first ".bin"
// file) and the Core ML folder (the first folder named "*.mlmodelc").
//
// Guaranteed: never fail; a folder that cannot be listed counts as empty and
// an entry that cannot be looked at is passed over. Entries are taken in the
// order of their names' bytes (so by Unicode code point for UTF-8 names:
// capitals before small letters). Links are followed, but a link back to a
// folder that is being searched (a loop) is not, and the search goes at
// most `max_search_depth` folders below the start.
// Thread rule: any thread; reads the file system only.
#pragma once

#include <filesystem>
#include <optional>

namespace tavro::model_download {

inline constexpr int max_search_depth = 32;

// Files directly in `folder` first: the first whose extension (the text
// after the last '.', when that dot is not the name's first character) is
// "bin" in any letter case; then each subfolder in order, except those named
// "*.mlmodelc", searched the same way.
std::optional<std::filesystem::path> model_bin_find(const std::filesystem::path& folder);

// Depth first: the first folder whose name ends with ".mlmodelc"; such a
// folder is not searched inside.
std::optional<std::filesystem::path> coreml_dir_find(const std::filesystem::path& folder);

}  // namespace tavro::model_download
