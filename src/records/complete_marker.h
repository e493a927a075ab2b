#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tavro::records {

// The content of ".complete.json" in an installed model's folder: the model is
// completely installed.
struct CompleteMarker {
  std::string model_id;
  std::string download_name;
  std::uint64_t downloaded_at = 0;  // Unix milliseconds
  std::uint64_t bytes = 0;
  std::string whisper_model_path;
  std::optional<std::string> core_ml_model_dir;
  std::optional<std::string> archive_sha256;

  friend bool operator==(const CompleteMarker&, const CompleteMarker&) = default;
};

// Text reading of a marker file's bytes: one JSON object (or an array of exactly
// seven elements) and whitespace at most. Repeated keys fail, also after a null;
// unknown keys are passed over. The error is one line ending with its position.
std::expected<CompleteMarker, std::string> parse_complete_marker(std::string_view bytes);

// The marker's file text as the installer writes it: pretty-printed, keys in
// declaration order, null for an optional text that is none, no final line feed.
std::string write_complete_marker(const CompleteMarker& marker);

}  // namespace tavro::records
