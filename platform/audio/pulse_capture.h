// The audio capture layer over libpulse (PulseAudio, or PipeWire's
// PulseAudio service).
//
// The default input device is the server's default source unless that is
// the monitor of a sink: a monitor plays back what the computer outputs,
// which is not a microphone. The default output device is the default sink,
// captured through its monitor source. A configuration is the source's own
// rate and channel count with 32-bit float samples, whatever the device
// itself uses: the server converts its 16-, 24- and 32-bit, 8-bit, A-law
// and mu-law samples for the stream, as a shared-mode mix format would.
//
// Guaranteed: every query and every stream opens its own connection, so a
// server that restarts between recordings is found again, and each stream
// runs on its own loop thread; nothing ever starts a server. A server that
// cannot be reached means no device.
// Threads: any thread (see capture.h for the streams).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/audio/capture.h"

namespace tavro::platform::audio {

class PulseCapture : public AudioCapture {
 public:
  // `server`: none for libpulse's own choice ($PULSE_SERVER, the session's
  // server), else a server string such as "unix:/run/user/1000/pulse/native".
  explicit PulseCapture(std::optional<std::string> server = std::nullopt) : server_(std::move(server)) {}

  std::optional<Device> default_input_device() override;
  std::optional<Device> default_output_device() override;
  std::expected<StreamConfig, std::string> default_input_config(const Device& device) override;
  std::expected<StreamConfig, std::string> default_output_config(const Device& device) override;
  std::expected<std::unique_ptr<CaptureStream>, std::string> build_input_stream(const Device& device,
                                                                                const StreamParams& params,
                                                                                DataCallback data,
                                                                                ErrorCallback error) override;

 private:
  std::optional<std::string> server_;
};

// The capture layer of the running program: libpulse's default server.
// Immutable; shared by whoever asks.
std::shared_ptr<AudioCapture> system_audio_capture();

}  // namespace tavro::platform::audio
