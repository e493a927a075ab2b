/*
 * Builds the callbacks that a capture stream runs and the JSON text of their live event. A data
 * callback checks the recorder's flags, turns its buffer into floats where needed, appends them to
 * the shared samples and then emits a payload built from the same values. make_data_callback
 * chooses by format once, when the callback is made, so no buffer pays for that choice.
 */
#include "audio/capture_callback.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "json/number.h"
#include "shell/app_handle.h"

namespace tavro::audio {
namespace {

using platform::audio::DataCallback;
using platform::audio::SampleFormat;

// Steps 1 and 2 of every callback: the buffer counts only while recording
// and not paused. Each flag is read under its own lock, one after the other.
bool buffer_counts(const CaptureContext& context) {
  // The paused flag is read only when recording is set, so an idle recorder takes one lock for
  // each buffer.
  return context.cells.recording->get() && !context.cells.paused->get();
}

// Stores the converted buffer and sends it.
void take(const CaptureContext& context, std::span<const float> converted) {
  context.cells.samples->append(converted);
  if (!context.app) return;
  context.app->emit(context.event, audio_data_payload(converted, context.sample_rate, context.channels));
}

template <class Sample, float (*Convert)(Sample)>
DataCallback converting_callback(CaptureContext context) {
  // Naming the exact std::function type makes DataCallback hold the alternative for this Sample
  // type; a bare lambda would not state it.
  return std::function<void(std::span<const Sample>)>([context = std::move(context)](std::span<const Sample> buffer) {
    if (!buffer_counts(context)) return;
    std::vector<float> converted(buffer.size());
    for (std::size_t i = 0; i < buffer.size(); ++i) converted[i] = Convert(buffer[i]);
    take(context, converted);
  });
}

}  // namespace

std::optional<DataCallback> make_data_callback(CaptureContext context, SampleFormat format) {
  switch (format) {
    case SampleFormat::F32:
      // Float buffers go on as the stream's own span, without the temporary vector of the other
      // formats.
      return DataCallback(platform::audio::F32Callback([context = std::move(context)](std::span<const float> buffer) {
        if (!buffer_counts(context)) return;
        take(context, buffer);
      }));
    case SampleFormat::I16: return converting_callback<std::int16_t, &float_from_i16>(std::move(context));
    case SampleFormat::U16: return converting_callback<std::uint16_t, &float_from_u16>(std::move(context));
    default: return std::nullopt;
  }
}

platform::audio::ErrorCallback make_error_callback(std::string_view prefix) {
  return [prefix = std::string(prefix)](std::string_view error) {
    // The line is joined first and written by one call, so other threads' stdio output cannot fall
    // between prefix and text.
    std::string line = prefix;
    line += error;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
  };
}

std::string audio_data_payload(std::span<const float> samples, std::uint32_t sample_rate, std::uint16_t channels) {
  std::string out;
  // About ten characters a sample in practice; one allocation for most buffers.
  out.reserve(samples.size() * 12 + 48);
  out += "{\"samples\":[";
  bool first = true;
  for (float sample : samples) {
    if (!first) out += ',';
    first = false;
    // JSON has no number for NaN or infinity; null keeps the later samples at their index.
    if (std::isfinite(sample)) {
      json::append_float(out, sample);
    } else {
      out += "null";
    }
  }
  out += "],\"sample_rate\":";
  json::append_decimal(out, static_cast<std::uint64_t>(sample_rate));
  out += ",\"channels\":";
  json::append_decimal(out, static_cast<std::uint64_t>(channels));
  out += '}';
  return out;
}

}  // namespace tavro::audio
