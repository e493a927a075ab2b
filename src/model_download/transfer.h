// The download of one model archive: the request, the resume of an earlier
// attempt's ".part" file, progress events, the digest check, the unpacking
// and the result. Each failure leaves a fixed set of files, so that a later
// attempt can resume or start clean: the part file survives a stall, a read
// error, a cancel and an early end, and is deleted after a digest mismatch,
// an empty archive and a success.
//
// Guaranteed: the archive is streamed to the part file and never held whole
// in memory. When a digest is given the bytes are hashed as they arrive
// (those of an earlier attempt read back first), and the archive is unpacked
// only when it matches; without one it is unpacked and the marker's
// "archiveSha256" is null. A resume appends only after a 206 whose
// Content-Range starts exactly at the part's size; any other 206, and a 416,
// start over from byte 0. Waiting for the response head and for each piece
// of the body ends after `TransferLimits::stall` without data. Progress is
// sent at most once per `progress_interval` while bytes arrive, plus once
// when a resume starts and once at the end.
// Thread rule: blocking for the whole download (network, disk, unpacking);
// run it on a thread that may wait that long, never the main thread. The
// cancel signal may be set from any thread; it takes effect at the next wait
// or check point (hashing is not interrupted; unpacking stops between
// blocks).
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "model_download/replies.h"
#include "model_download/state.h"
#include "records/audio_model_inputs.h"

namespace tavro::model_download {

struct TransferLimits {
  std::chrono::milliseconds stall = std::chrono::seconds(30);
  std::chrono::milliseconds progress_interval = std::chrono::milliseconds(250);
};

struct DownloadEnvironment {
  std::filesystem::path app_data_dir;
  // Sends one "model-download-progress" payload to every window; must not
  // block.
  std::function<void(std::string payload_json)> emit_progress;
  TransferLimits limits;
};

// The size of the part file: 0 when it is missing or not a regular file;
// "Failed to inspect model part file <path>: <error>" when it cannot be
// looked at.
std::expected<std::uint64_t, std::string> model_part_file_size(const std::filesystem::path& path);

// The download for `input` (whose id has passed is_valid_model_id), with the
// failure texts of each step.
std::expected<TranscriptionModelDownloadResult, std::string> model_download_run(
    const DownloadEnvironment& environment, const records::DownloadTranscriptionModelInput& input,
    const CancelSignalPtr& signal);

}  // namespace tavro::model_download
