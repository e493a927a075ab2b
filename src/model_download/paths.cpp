/*
 * Joins fixed folders, an id and suffixes into the paths of one model, and turns paths back into
 * text. The id is joined as it is, so it must have passed the model id rule before.
 */
#include "model_download/paths.h"

#include <algorithm>

#include "base/utf8.h"

namespace tavro::model_download {

ModelPaths model_paths(const std::filesystem::path& app_data_dir, std::string_view id) {
  ModelPaths p;
  p.downloads_dir = app_data_dir / downloads_folder;
  // The suffix is added to the string before the join; joining it with / would name an entry
  // inside a folder.
  p.part_file = p.downloads_dir / (std::string(id) + std::string(part_suffix));
  p.models_root = app_data_dir / models_folder;
  p.model_dir = p.models_root / std::string(id);
  p.staging_dir = p.models_root / (std::string(id) + std::string(staging_suffix));
  return p;
}

std::string model_dir_text(std::string_view id) { return std::string(models_folder) + "/" + std::string(id); }

std::string model_install_path_text(std::string_view id, std::string_view relative) {
  return model_dir_text(id) + "/" + std::string(relative);
}

std::string path_text(const std::filesystem::path& path) {
  std::string text = base::utf8_lossy(path.native());
  // In UTF-8 a backslash byte is never a piece of a longer character, so replacing bytes is sound.
  std::ranges::replace(text, '\\', '/');
  return text;
}

std::expected<std::string, std::string> relative_model_path(const std::filesystem::path& path,
                                                            const std::filesystem::path& base) {
  auto p = path.begin();
  for (auto b = base.begin(); b != base.end(); ++b, ++p) {
    // A trailing separator of the base is an empty last part: it matches.
    if (b->empty() && std::next(b) == base.end()) break;
    // The end is tested first because the path may have fewer parts than the base.
    if (p == path.end() || *p != *b) {
      return std::unexpected(std::string("Failed to build relative extracted path: prefix not found"));
    }
  }
  std::filesystem::path rest;
  for (; p != path.end(); ++p) {
    // Appending an empty part would put a separator at the end of the result.
    if (!p->empty()) rest /= *p;
  }
  return path_text(rest);
}

}  // namespace tavro::model_download
