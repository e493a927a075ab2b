// The body of "get_transcription_model_file_state": what is installed for
// one model, from its completion marker and its folder.
//
// Guaranteed: changes nothing on disk. A marker that is missing, unreadable
// or not a valid marker counts as none, without an error. A path the marker
// names is used only when, with links resolved, it lies inside the model's
// folder and is of the right kind (a file, a folder); otherwise the folder
// search answers.
// Thread rule: any thread; takes no lock, so it may see a folder that a
// running download is replacing.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "model_download/replies.h"

namespace tavro::model_download {

// Fails with "Invalid local transcription model id: <id>" only, for an id
// that breaks the rule.
std::expected<TranscriptionModelFileState, std::string> model_file_state_query(
    const std::filesystem::path& app_data_dir, std::string_view model_id);

}  // namespace tavro::model_download
