// What a recorder shares with the capture callback of its open stream: the
// recording flag, the paused flag and the sample buffer, each under its own
// lock; and the pieces both recorders build on (the open stream with the
// thread that opened it, the status event).
//
// Guaranteed: every operation takes exactly one cell's lock and releases it
// before returning, so no two cell locks are ever held together and no lock
// order exists. A sample buffer is only ever appended to whole, cleared or
// copied.
// Threads: the cells may be used from any thread; a stream is released on
// the thread that opened it (release_stream checks it).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/mutex.h"
#include "platform/audio/capture.h"

namespace shell {
class AppHandle;
}

namespace tavro::audio {

// One boolean under its own lock.
class SharedFlag {
 public:
  bool get() const {
    base::MutexLock lock(mutex_);
    return value_;
  }
  void set(bool value) {
    base::MutexLock lock(mutex_);
    value_ = value;
  }
  // Runs `change(value)` with the lock held (pause and resume keep their
  // times in step with the flag this way).
  template <class Change>
  void update(Change&& change) {
    base::MutexLock lock(mutex_);
    change(value_);
  }

 private:
  mutable base::Mutex mutex_;
  bool value_ GUARDED_BY(mutex_) = false;
};

// 32-bit float samples, interleaved by channel as the device delivers them.
class SampleBuffer {
 public:
  void append(std::span<const float> samples) {
    base::MutexLock lock(mutex_);
    samples_.insert(samples_.end(), samples.begin(), samples.end());
  }
  void clear() {
    base::MutexLock lock(mutex_);
    samples_.clear();
    samples_.shrink_to_fit();
  }
  std::vector<float> copy() const {
    base::MutexLock lock(mutex_);
    return samples_;
  }
  std::size_t size() const {
    base::MutexLock lock(mutex_);
    return samples_.size();
  }

 private:
  mutable base::Mutex mutex_;
  std::vector<float> samples_ GUARDED_BY(mutex_);
};

struct RecorderCells {
  std::shared_ptr<SharedFlag> recording = std::make_shared<SharedFlag>();
  std::shared_ptr<SharedFlag> paused = std::make_shared<SharedFlag>();
  std::shared_ptr<SampleBuffer> samples = std::make_shared<SampleBuffer>();
};

// An open capture stream, bound to the thread that opened it.
struct OpenStream {
  std::unique_ptr<platform::audio::CaptureStream> stream;
  std::thread::id owner = std::this_thread::get_id();
};

// Releases the stream, if there is one, and waits for its thread to end; on
// any thread but its owner's the process stops with a fatal error.
void release_stream(std::optional<OpenStream>& stream);

// {"isPaused":…,"isRecording":…}, each flag read under its own lock now.
std::string recorder_status_payload(const RecorderCells& cells);

// Sends the status payload as `event` to every window; nothing without a
// handle. A failed send is ignored.
void emit_recorder_status(shell::AppHandle* app, std::string_view event, const RecorderCells& cells);

}  // namespace tavro::audio
