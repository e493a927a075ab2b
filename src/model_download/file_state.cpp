/*
 * Works out what is installed for one model from two sources, the completion marker and a search
 * of the model's folder. The id is checked first, since the paths are built from it. Each path the
 * marker names then has to pass inside_model_dir, and if it does not, the search result takes its
 * place, separately for the model file and the Core ML folder. The reply is filled last, with each
 * path found given both relative to the data folder and in full.
 */
#include "model_download/file_state.h"

#include <fstream>
#include <iterator>
#include <optional>

#include "model_download/folder_search.h"
#include "model_download/model_id.h"
#include "model_download/paths.h"
#include "records/complete_marker.h"

namespace tavro::model_download {
namespace {

namespace fs = std::filesystem;

std::optional<records::CompleteMarker> read_marker(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  auto marker = records::parse_complete_marker(bytes);
  if (!marker) return std::nullopt;
  return std::move(*marker);
}

// `named` (a marker's path joined to the data folder), as a path below the
// model folder, when with links resolved it lies inside that folder and
// `is_kind` holds for it.
std::optional<fs::path> inside_model_dir(const fs::path& named, const fs::path& model_dir,
                                         bool (*is_kind)(const fs::path&, std::error_code&)) {
  std::error_code error;
  // canonical resolves links and ".." and fails for a path that does not exist, so a marked file
  // that is gone ends here. Joining an absolute path to the data folder yields that absolute path,
  // which the comparison below then turns down.
  const fs::path real = fs::canonical(named, error);
  if (error || !is_kind(real, error) || error) return std::nullopt;
  const fs::path real_dir = fs::canonical(model_dir, error);
  if (error) return std::nullopt;
  auto r = real.begin();
  // Compared part by part, not as text, so that a folder "m2" is not taken to lie inside "m".
  for (auto d = real_dir.begin(); d != real_dir.end(); ++d, ++r) {
    if (r == real.end() || *r != *d) return std::nullopt;
  }
  fs::path below;
  for (; r != real.end(); ++r) below /= *r;
  if (below.empty()) return std::nullopt;  // the model folder itself
  // Built on the model folder as the caller wrote it, not on its resolved form, so that the result
  // still starts with app_data_dir when that is reached through a link.
  return model_dir / below;
}

bool is_file(const fs::path& p, std::error_code& error) { return fs::is_regular_file(p, error); }
bool is_folder(const fs::path& p, std::error_code& error) { return fs::is_directory(p, error); }

}  // namespace

std::expected<TranscriptionModelFileState, std::string> model_file_state_query(const fs::path& app_data_dir,
                                                                               std::string_view model_id) {
  if (!is_valid_model_id(model_id)) return std::unexpected(invalid_model_id_text(model_id));
  const ModelPaths paths = model_paths(app_data_dir, model_id);
  const std::optional<records::CompleteMarker> marker = read_marker(paths.model_dir / ".complete.json");

  std::optional<fs::path> model_file;
  if (marker) model_file = inside_model_dir(app_data_dir / marker->whisper_model_path, paths.model_dir, &is_file);
  if (!model_file) model_file = model_bin_find(paths.model_dir);
  std::optional<fs::path> coreml;
  if (marker && marker->core_ml_model_dir) {
    coreml = inside_model_dir(app_data_dir / *marker->core_ml_model_dir, paths.model_dir, &is_folder);
  }
  if (!coreml) coreml = coreml_dir_find(paths.model_dir);

  TranscriptionModelFileState state;
  state.model_id = std::string(model_id);
  state.model_dir = model_dir_text(model_id);
  // Follows the file, not the marker: a .bin without a marker counts as downloaded, and a marker
  // without a usable file does not.
  state.downloaded = model_file.has_value();
  state.has_complete_marker = marker.has_value();
  if (model_file) {
    auto relative = relative_model_path(*model_file, app_data_dir);
    if (!relative) return std::unexpected(std::move(relative.error()));
    state.whisper_model_path = std::move(*relative);
    state.absolute_whisper_model_path = path_text(*model_file);
  }
  if (coreml) {
    auto relative = relative_model_path(*coreml, app_data_dir);
    if (!relative) return std::unexpected(std::move(relative.error()));
    state.core_ml_model_dir = std::move(*relative);
    state.absolute_core_ml_model_dir = path_text(*coreml);
  }
  if (marker) {
    state.completed_at = marker->downloaded_at;
    state.bytes = marker->bytes;
  }
  return state;
}

}  // namespace tavro::model_download
