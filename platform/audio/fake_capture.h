// FakeCapture: the audio capture layer for tests. Devices, configurations and
// failures are set by the test; each built stream runs a thread of its own,
// and deliver() hands one buffer to the newest playing stream's callback on
// that thread and waits until the callback has returned.
//
// Guaranteed: as capture.h says for streams (a destroyed stream's thread has
// ended, no callback runs before play()). deliver() returns false, calling
// nothing, when no stream is playing or the newest one takes another sample
// format.
// Threads: every member may be called from any thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/mutex.h"
#include "platform/audio/capture.h"

namespace tavro::platform::audio {

class FakeCapture : public AudioCapture {
 public:
  FakeCapture();
  ~FakeCapture() override;

  // What the next queries answer (initially: no devices).
  void set_input(std::optional<Device> device, std::expected<StreamConfig, std::string> config);
  void set_output(std::optional<Device> device, std::expected<StreamConfig, std::string> config);
  // Makes later builds or plays fail with `error` (none: succeed again).
  void fail_build(std::optional<std::string> error);
  void fail_play(std::optional<std::string> error);

  // Delivers one buffer to the newest playing stream and waits for its callback.
  bool deliver(std::vector<float> samples);
  bool deliver(std::vector<std::int16_t> samples);
  bool deliver(std::vector<std::uint16_t> samples);
  // Calls the newest playing stream's error callback on its thread.
  bool raise_error(std::string text);

  // Streams built so far (with what they were built on), and those alive.
  struct Built {
    Device device;
    StreamParams params;
  };
  std::vector<Built> built() const;
  int live_streams() const;

  std::optional<Device> default_input_device() override;
  std::optional<Device> default_output_device() override;
  std::expected<StreamConfig, std::string> default_input_config(const Device& device) override;
  std::expected<StreamConfig, std::string> default_output_config(const Device& device) override;
  std::expected<std::unique_ptr<CaptureStream>, std::string> build_input_stream(const Device& device,
                                                                                const StreamParams& params,
                                                                                DataCallback data,
                                                                                ErrorCallback error) override;

 private:
  class Stream;
  using Job = std::function<bool(Stream&)>;
  bool run_on_newest(Job job) EXCLUDES(mutex_);

  mutable base::Mutex mutex_;
  std::optional<Device> input_ GUARDED_BY(mutex_);
  std::expected<StreamConfig, std::string> input_config_ GUARDED_BY(mutex_);
  std::optional<Device> output_ GUARDED_BY(mutex_);
  std::expected<StreamConfig, std::string> output_config_ GUARDED_BY(mutex_);
  std::optional<std::string> build_error_ GUARDED_BY(mutex_);
  std::optional<std::string> play_error_ GUARDED_BY(mutex_);
  std::vector<Built> built_ GUARDED_BY(mutex_);
  std::vector<Stream*> live_ GUARDED_BY(mutex_);  // in build order
};

}  // namespace tavro::platform::audio
