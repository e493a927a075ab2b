/*
 * Plays the part of an audio backend from values that a test has set, with one real thread for
 * each built stream. The setters store answers that the queries, builds and plays read later under
 * the owner's mutex. A delivery or an error is wrapped as a job, handed to the newest playing
 * stream's queue and waited for, so its effects are visible when the call returns. Where both
 * locks are held, the owner's mutex is taken before the stream's.
 */
#include "platform/audio/fake_capture.h"

#include <algorithm>
#include <atomic>
#include <future>

namespace tavro::platform::audio {

// A built stream with its own thread, which runs the jobs that deliver()
// and raise_error() queue.
class FakeCapture::Stream : public CaptureStream {
 public:
  // The new thread enters the private run() without arguments and sleeps there until a job is
  // queued or the stream stops.
  Stream(FakeCapture& owner, DataCallback data, ErrorCallback error)
      : owner_(owner), data_(std::move(data)), error_(std::move(error)), thread_([this] { run(); }) {}

  // Leaving live_ comes first, so no later delivery can find this stream; then the thread is told
  // to stop and joined. The FakeCapture must outlive its streams, because its mutex is locked
  // here. A callback must not destroy its own stream: the delivery holds that mutex until the
  // callback returns.
  ~Stream() override {
    {
      base::MutexLock lock(owner_.mutex_);
      std::erase(owner_.live_, this);
    }
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  // The scripted error is read at the time of the call, so fail_play also affects streams built
  // before it. Nothing sets playing_ back to false: a stream that has played counts as playing
  // until it is destroyed.
  std::expected<void, std::string> play() override {
    base::MutexLock lock(owner_.mutex_);
    if (owner_.play_error_) return std::unexpected(*owner_.play_error_);
    playing_ = true;
    return {};
  }

  // Runs `job` on the stream's thread; false when the stream is gone first.
  bool run(Job job) {
    // The promise is shared because a Job is a std::function, which needs a copyable callable, and
    // a promise can only be moved.
    auto done = std::make_shared<std::promise<bool>>();
    auto result = done->get_future();
    {
      std::lock_guard lock(mutex_);
      // Checked under the lock that guards the queue, so a job is either refused here or run
      // before the thread ends; the wait below cannot be left without an answer.
      if (stopping_) return false;
      jobs_.push_back([job = std::move(job), done](Stream& stream) {
        done->set_value(job(stream));
        // The thread ignores this value; the job's own result travels through the promise.
        return true;
      });
    }
    wake_.notify_all();
    return result.get();
  }

  bool playing() const { return playing_.load(); }
  DataCallback& data() { return data_; }
  ErrorCallback& error() { return error_; }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      // Woken with an empty queue means stopping, so jobs queued before the stop are still run.
      if (jobs_.empty()) return;
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      // The queue is unlocked while the job runs, since a callback may take any length of time.
      lock.unlock();
      job(*this);
      lock.lock();
    }
  }

  FakeCapture& owner_;
  DataCallback data_;
  ErrorCallback error_;
  std::atomic<bool> playing_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once the rest exists
};

// Both start as errors, because a default-constructed std::expected would hold a StreamConfig with
// rate 0 and pass for a success.
FakeCapture::FakeCapture()
    : input_config_(std::unexpected(std::string("no input configuration"))),
      output_config_(std::unexpected(std::string("no output configuration"))) {}

FakeCapture::~FakeCapture() = default;

void FakeCapture::set_input(std::optional<Device> device, std::expected<StreamConfig, std::string> config) {
  base::MutexLock lock(mutex_);
  input_ = std::move(device);
  input_config_ = std::move(config);
}

void FakeCapture::set_output(std::optional<Device> device, std::expected<StreamConfig, std::string> config) {
  base::MutexLock lock(mutex_);
  output_ = std::move(device);
  output_config_ = std::move(config);
}

void FakeCapture::fail_build(std::optional<std::string> error) {
  base::MutexLock lock(mutex_);
  build_error_ = std::move(error);
}

void FakeCapture::fail_play(std::optional<std::string> error) {
  base::MutexLock lock(mutex_);
  play_error_ = std::move(error);
}

bool FakeCapture::run_on_newest(Job job) {
  // Held until the job has run, so the stream cannot be destroyed meanwhile
  // (its destructor takes this lock first).
  base::MutexLock lock(mutex_);
  // live_ is in build order, so walking backwards meets the newest first. With A playing and a
  // later B not yet played, A gets the job. Once B plays too, only B is asked, even if it refuses
  // the sample format.
  for (auto it = live_.rbegin(); it != live_.rend(); ++it) {
    if ((*it)->playing()) return (*it)->run(std::move(job));
  }
  return false;
}

namespace {

// The callback type must match exactly; samples are not converted. The span points into the
// caller's vector and is valid only during the call.
template <class Callback, class Sample>
bool deliver_to(DataCallback& data, std::vector<Sample>& samples) {
  auto* callback = std::get_if<Callback>(&data);
  if (!callback) return false;
  (*callback)(std::span<const Sample>(samples.data(), samples.size()));
  return true;
}

}  // namespace

// Capturing the samples by reference works because run_on_newest returns only after the job has
// finished.
bool FakeCapture::deliver(std::vector<float> samples) {
  return run_on_newest([&](Stream& s) { return deliver_to<F32Callback>(s.data(), samples); });
}

bool FakeCapture::deliver(std::vector<std::int16_t> samples) {
  return run_on_newest([&](Stream& s) { return deliver_to<I16Callback>(s.data(), samples); });
}

bool FakeCapture::deliver(std::vector<std::uint16_t> samples) {
  return run_on_newest([&](Stream& s) { return deliver_to<U16Callback>(s.data(), samples); });
}

bool FakeCapture::raise_error(std::string text) {
  return run_on_newest([&](Stream& s) {
    // A stream may be built without an error callback; the result is true even then, as it tells
    // only that a playing stream was reached.
    if (s.error()) s.error()(text);
    return true;
  });
}

std::vector<FakeCapture::Built> FakeCapture::built() const {
  base::MutexLock lock(mutex_);
  return built_;
}

int FakeCapture::live_streams() const {
  base::MutexLock lock(mutex_);
  return static_cast<int>(live_.size());
}

std::optional<Device> FakeCapture::default_input_device() {
  base::MutexLock lock(mutex_);
  return input_;
}

std::optional<Device> FakeCapture::default_output_device() {
  base::MutexLock lock(mutex_);
  return output_;
}

std::expected<StreamConfig, std::string> FakeCapture::default_input_config(const Device&) {
  base::MutexLock lock(mutex_);
  return input_config_;
}

std::expected<StreamConfig, std::string> FakeCapture::default_output_config(const Device&) {
  base::MutexLock lock(mutex_);
  return output_config_;
}

std::expected<std::unique_ptr<CaptureStream>, std::string> FakeCapture::build_input_stream(
    const Device& device, const StreamParams& params, DataCallback data, ErrorCallback error) {
  {
    // A refused build returns before it is recorded, so built() lists only the builds that went
    // ahead.
    base::MutexLock lock(mutex_);
    if (build_error_) return std::unexpected(*build_error_);
    built_.push_back(Built{device, params});
  }
  auto stream = std::make_unique<Stream>(*this, std::move(data), std::move(error));
  // Declared after the stream, so it is released first on an early exit; the stream's destructor
  // takes the same mutex.
  base::MutexLock lock(mutex_);
  live_.push_back(stream.get());
  return stream;
}

}  // namespace tavro::platform::audio
