/*
 * Connects the install marker to the JSON codec: one field table serves both the parser and the
 * writer, so changing a key changes both directions at once.
 */
#include "records/complete_marker.h"

#include "json/codec.h"

namespace tavro::json {

template <>
struct RecordSchema<records::CompleteMarker> {
  using R = records::CompleteMarker;
  static constexpr std::string_view name = "CompleteMarker";
  // The order matters: it is the order of the written keys and the position of each element in the
  // array form.
  static constexpr auto fields = std::tuple{
      required_field("modelId", &R::model_id),
      required_field("downloadName", &R::download_name),
      required_field("downloadedAt", &R::downloaded_at),
      required_field("bytes", &R::bytes),
      required_field("whisperModelPath", &R::whisper_model_path),
      optional_field("coreMlModelDir", &R::core_ml_model_dir),
      optional_field("archiveSha256", &R::archive_sha256),
  };
};

}  // namespace tavro::json

namespace tavro::records {

std::expected<CompleteMarker, std::string> parse_complete_marker(std::string_view bytes) {
  auto marker = json::parse_as<CompleteMarker>(bytes);
  // Keeps just the codec's message, which already ends with the line and column.
  if (!marker) return std::unexpected(marker.error().message());
  return std::move(*marker);
}

std::string write_complete_marker(const CompleteMarker& marker) {
  return json::write_as(marker, json::Writer::Layout::pretty);
}

}  // namespace tavro::records
