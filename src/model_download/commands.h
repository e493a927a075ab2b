// The bodies of the model commands, as the bridge runs them: the id rule and
// the registry around the download, and the cancel with its clean-up.
//
// Thread rule: both block (the download for its whole length, the cancel
// for a folder removal); run them where waiting is allowed.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "model_download/replies.h"
#include "model_download/state.h"
#include "model_download/transfer.h"
#include "records/audio_model_inputs.h"

namespace tavro::model_download {

// "download_transcription_model": refuses an invalid id ("Invalid local
// transcription model id: <id>") and a second download of a running id
// ("Model download is already active: <id>"), runs the download and removes
// its registry entry whatever the outcome, before returning.
std::expected<TranscriptionModelDownloadResult, std::string> download_transcription_model(
    const DownloadEnvironment& environment, ModelDownloadState& state,
    const records::DownloadTranscriptionModelInput& input);

// "cancel_transcription_model_download": a running download of the id is
// signalled and left to end by itself (nothing is removed here). With none
// running, the staging folder "<id>.extracting" left by an interrupted
// unpacking is removed, ignoring every error; the model folder and the part
// file stay. During that removal the id is held in the registry like a
// download, so a download that starts meanwhile is refused as already
// active instead of having its new staging folder removed under it; and
// when a download has begun between the look-up and that hold, its folder
// is left to it.
std::expected<void, std::string> cancel_transcription_model_download(const std::filesystem::path& app_data_dir,
                                                                     ModelDownloadState& state,
                                                                     std::string_view model_id);

}  // namespace tavro::model_download
