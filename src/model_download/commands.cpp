/*
 * Runs the download and cancel commands around a shared registry that holds one entry per active
 * model id. Both check the id before it reaches the registry or a path. A download keeps its entry
 * while it runs; a cancel first looks for a running download and takes an entry itself only to
 * clear the staging folder.
 */
#include "model_download/commands.h"

#include "model_download/model_id.h"
#include "model_download/paths.h"

namespace tavro::model_download {

std::expected<TranscriptionModelDownloadResult, std::string> download_transcription_model(
    const DownloadEnvironment& environment, ModelDownloadState& state,
    const records::DownloadTranscriptionModelInput& input) {
  if (!is_valid_model_id(input.model_id)) return std::unexpected(invalid_model_id_text(input.model_id));
  auto signal = model_download_register(state, input.model_id);
  if (!signal) return std::unexpected(std::move(signal.error().text));
  // The destructor drops the entry on every way out, exceptions included. It holds references, so
  // it must be declared after the signal it refers to.
  struct Unregister {
    ModelDownloadState& state;
    const std::string& id;
    const CancelSignalPtr& signal;
    ~Unregister() { model_download_unregister(state, id, signal); }
  } unregister{state, input.model_id, *signal};
  return model_download_run(environment, input, *signal);
}

std::expected<void, std::string> cancel_transcription_model_download(const std::filesystem::path& app_data_dir,
                                                                     ModelDownloadState& state,
                                                                     std::string_view model_id) {
  if (!is_valid_model_id(model_id)) return std::unexpected(invalid_model_id_text(model_id));
  const std::string id(model_id);
  auto found = model_download_cancel(state, id);
  if (!found) return std::unexpected(std::move(found.error()));
  if (*found) return {};
  auto claim = model_download_register(state, id);
  if (!claim) {
    // A claim refused for any reason but a poisoned lock counts as success, and the staging folder
    // is left alone.
    if (claim.error().kind == RegisterError::Kind::poisoned) return std::unexpected(std::move(claim.error().text));
    return {};
  }
  std::error_code ignored;
  // Failures go to the error code instead of being thrown as a filesystem error, so the entry is
  // still released below.
  std::filesystem::remove_all(model_paths(app_data_dir, id).staging_dir, ignored);
  model_download_unregister(state, id, *claim);
  return {};
}

}  // namespace tavro::model_download
