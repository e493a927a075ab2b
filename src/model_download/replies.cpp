/*
 * Turns the model replies and the progress event into JSON text. Each writer fills a fresh object
 * from begin to end and then takes the text out. Every key call must be followed by exactly one
 * value, and the order of the calls is the order of the keys in the output.
 */
#include "model_download/replies.h"

#include <algorithm>

#include "json/writer.h"

namespace tavro::model_download {
namespace {

// The key is written in both cases, so a missing value reads as null and not as a missing key.
void optional_text(json::Writer& w, std::string_view key, const std::optional<std::string>& value) {
  w.key(key);
  if (value) {
    w.string(*value);
  } else {
    w.null();
  }
}

void optional_integer(json::Writer& w, std::string_view key, const std::optional<std::uint64_t>& value) {
  w.key(key);
  if (value) {
    w.integer(*value);
  } else {
    w.null();
  }
}

}  // namespace

double ModelDownloadProgress::progress() const {
  // A total of 0 would divide by zero, so it counts as unknown.
  if (!total_bytes || *total_bytes == 0) return 0.0;
  // The casts come before the division, since 50 / 200 in integers would be 0 and not 0.25. The
  // cap holds the result at 1 when more arrives than was announced, such as 150 of 100.
  return std::min(1.0, static_cast<double>(received_bytes) / static_cast<double>(*total_bytes));
}

std::string write_download_result(const TranscriptionModelDownloadResult& r) {
  json::Writer w;
  w.begin_object();
  w.key("modelId");
  w.string(r.model_id);
  w.key("modelDir");
  w.string(r.model_dir);
  w.key("whisperModelPath");
  w.string(r.whisper_model_path);
  optional_text(w, "coreMlModelDir", r.core_ml_model_dir);
  w.key("completedAt");
  w.integer(r.completed_at);
  w.key("bytes");
  w.integer(r.bytes);
  w.end_object();
  return w.take();
}

std::string write_file_state(const TranscriptionModelFileState& s) {
  json::Writer w;
  w.begin_object();
  w.key("modelId");
  w.string(s.model_id);
  w.key("modelDir");
  w.string(s.model_dir);
  w.key("downloaded");
  w.boolean(s.downloaded);
  w.key("hasCompleteMarker");
  w.boolean(s.has_complete_marker);
  optional_text(w, "whisperModelPath", s.whisper_model_path);
  optional_text(w, "coreMlModelDir", s.core_ml_model_dir);
  optional_text(w, "absoluteWhisperModelPath", s.absolute_whisper_model_path);
  optional_text(w, "absoluteCoreMlModelDir", s.absolute_core_ml_model_dir);
  optional_integer(w, "completedAt", s.completed_at);
  optional_integer(w, "bytes", s.bytes);
  w.end_object();
  return w.take();
}

std::string write_progress(const ModelDownloadProgress& p) {
  json::Writer w;
  w.begin_object();
  w.key("modelId");
  w.string(p.model_id);
  w.key("receivedBytes");
  w.integer(p.received_bytes);
  optional_integer(w, "totalBytes", p.total_bytes);
  w.key("progress");
  // Computed from the two counts at the time of writing, so the three values agree.
  w.number(p.progress());
  w.end_object();
  return w.take();
}

}  // namespace tavro::model_download
