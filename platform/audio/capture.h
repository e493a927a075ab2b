// The audio capture layer: default devices, their default configurations,
// and input streams that call a data callback on a thread of the stream for
// every captured buffer. PulseCapture implements it over libpulse
// (pulse_capture.h); FakeCapture lets tests script devices and deliver
// buffers (fake_capture.h).
//
// Guaranteed: a stream built by build_input_stream delivers nothing until
// play() has succeeded; its data callback receives buffers of exactly the
// format of the callback chosen, interleaved by channel, whole frames only;
// destroying a stream stops its thread and returns after that thread has
// ended, so no callback of the stream runs afterwards.
// Not guaranteed: buffer sizes; that a stream delivers anything while its
// device renders nothing (a suspended output delivers no buffers).
// Threads: the AudioCapture calls may come from any thread; a stream is
// played and destroyed by the thread that built it. The callbacks run on
// the stream's own thread and must return quickly.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace tavro::platform::audio {

// Sample formats as the recorders tell them apart; the names are the texts
// of the "unsupported sample format" errors.
enum class SampleFormat : std::uint8_t { I8, I16, I24, I32, I64, U8, U16, U32, U64, F32, F64 };

std::string_view sample_format_name(SampleFormat format);

// A device to capture from: an input device, or an output device whose
// playback is captured (loopback).
struct Device {
  // The backend's name for what a stream on this device records.
  std::string id;
  std::string description;
};

// A device's default configuration.
struct StreamConfig {
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;
  SampleFormat format = SampleFormat::F32;
};

// What a stream is built with; the buffer size is always the layer's default.
struct StreamParams {
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;
};

using F32Callback = std::function<void(std::span<const float>)>;
using I16Callback = std::function<void(std::span<const std::int16_t>)>;
using U16Callback = std::function<void(std::span<const std::uint16_t>)>;
// The data callback, typed by the sample format the stream delivers.
using DataCallback = std::variant<F32Callback, I16Callback, U16Callback>;
// Called on the stream's thread with the display text of a stream error.
using ErrorCallback = std::function<void(std::string_view)>;

class CaptureStream {
 public:
  // Releases the stream: stops it and waits for its thread to end.
  virtual ~CaptureStream() = default;
  // Starts delivering buffers.
  virtual std::expected<void, std::string> play() = 0;
};

class AudioCapture {
 public:
  virtual ~AudioCapture() = default;

  // The default input device (a microphone), or none.
  virtual std::optional<Device> default_input_device() = 0;
  // The default output device, captured as what it plays, or none.
  virtual std::optional<Device> default_output_device() = 0;
  virtual std::expected<StreamConfig, std::string> default_input_config(const Device& device) = 0;
  virtual std::expected<StreamConfig, std::string> default_output_config(const Device& device) = 0;
  // A stream on `device` (input or output alike), not yet playing.
  virtual std::expected<std::unique_ptr<CaptureStream>, std::string> build_input_stream(
      const Device& device, const StreamParams& params, DataCallback data, ErrorCallback error) = 0;
};

}  // namespace tavro::platform::audio
