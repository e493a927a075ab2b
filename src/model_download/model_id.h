// The rule a model id must pass before it names any folder or file.
#pragma once

#include <string>
#include <string_view>

namespace tavro::model_download {

// True when `id` is not empty, not "." and not "..", made only of ASCII
// letters, ASCII digits, '-', '_' and '.', and does not end with
// ".extracting" or ".part": those names are the staging folder and the
// partial archive of another id, which that id's download removes. Longer
// runs of dots are allowed.
bool is_valid_model_id(std::string_view id);

// "Invalid local transcription model id: <id>".
std::string invalid_model_id_text(std::string_view id);

}  // namespace tavro::model_download
