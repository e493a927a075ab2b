// Unpacking a downloaded model archive into place: into the staging folder
// "<id>.extracting", then the completion marker ".complete.json" beside the
// content, then one rename onto the model folder, so that a model folder is
// complete from the moment it exists under its name.
//
// Guaranteed: nothing is written outside the staging folder before the
// rename. Entries whose names would leave it (absolute, with a drive, with a
// ".." part, with a NUL) and symbolic links are passed over, not created.
// An archive whose entries declare more than `max_unpacked_bytes` in all,
// or more than the staging folder's file system has free, or whose entries
// share bytes (the reader refuses overlapping entries) is refused before
// anything is unpacked, and no entry may give more than it declares (the
// reader checks size and CRC-32). A cancel is seen between blocks of 64 KiB:
// the unpacking stops with canceled_text and the staging folder is removed.
// On another failure the staging folder keeps what was unpacked so far.
// An installed model folder is left as it was, except when the final
// rename fails (then it is gone).
// Thread rule: blocking; runs on a thread that may wait (never the main
// thread). One unpacking per id at a time (the registry sees to it).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tavro::model_download {

inline constexpr std::uint64_t max_unpacked_bytes = std::uint64_t{32} << 30;

struct ExtractRequest {
  std::filesystem::path archive;
  std::filesystem::path staging_dir;  // S
  std::filesystem::path model_dir;    // M
  std::string model_id;
  std::string download_name;
  // The digest the archive was checked against, as given; none when it was
  // not checked.
  std::optional<std::string> verified_sha256;
  std::uint64_t downloaded_at = 0;
  std::uint64_t bytes = 0;
  // Asked between blocks; true stops the unpacking. None: never canceled.
  std::function<bool()> canceled;
};

// The install path texts written into the marker.
struct ExtractResult {
  std::string whisper_model_path;
  std::optional<std::string> core_ml_model_dir;
};

// Creates the parent folder of `path` with its missing ancestors: "Failed to
// create dir <parent>: <error>", or "Invalid file path: <path>" when the path
// has no parent.
std::expected<void, std::string> ensure_parent_dir(const std::filesystem::path& path);

std::expected<ExtractResult, std::string> model_archive_extract(const ExtractRequest& request);

}  // namespace tavro::model_download
