// The folders and files of one model under the application data folder, and
// the path texts that replies and the marker carry.
//
// Pure functions of their arguments; any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tavro::model_download {

// "models/transcription": the installed models, one folder per id.
inline constexpr std::string_view models_folder = "models/transcription";
// "model-downloads/transcription": the partial archives.
inline constexpr std::string_view downloads_folder = "model-downloads/transcription";
// The endings of the partial archive "<id>.part" and of the staging folder
// "<id>.extracting".
inline constexpr std::string_view part_suffix = ".part";
inline constexpr std::string_view staging_suffix = ".extracting";

struct ModelPaths {
  std::filesystem::path downloads_dir;  // D
  std::filesystem::path part_file;      // D / "<id>.part"
  std::filesystem::path models_root;    // R
  std::filesystem::path model_dir;      // M = R / id
  std::filesystem::path staging_dir;    // S = R / "<id>.extracting"
};

// The paths for `id` (a valid model id) under the application data folder.
ModelPaths model_paths(const std::filesystem::path& app_data_dir, std::string_view id);

// "models/transcription/<id>", the reply's "modelDir" whatever is on disk.
std::string model_dir_text(std::string_view id);

// "models/transcription/<id>/<relative>": where a path found inside the
// staging folder lies once the model is installed.
std::string model_install_path_text(std::string_view id, std::string_view relative);

// The path as text: not valid UTF-8 becomes U+FFFD, every '\' becomes '/'.
std::string path_text(const std::filesystem::path& path);

// `path` with `base` taken off its front (whole parts compared), as
// path_text; "Failed to build relative extracted path: prefix not found"
// when `base` is not its front.
std::expected<std::string, std::string> relative_model_path(const std::filesystem::path& path,
                                                            const std::filesystem::path& base);

}  // namespace tavro::model_download
