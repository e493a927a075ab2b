/*
 * Finds the default devices of a PulseAudio server and records from them. Each query opens a
 * short-lived connection, asks and closes it again. Building a stream chooses the sample format
 * from the callback's type, opens a lasting connection and connects a record stream that starts
 * paused; play() resumes it. From then on the connection's loop thread reads fragments, puts whole
 * frames together and calls the data callback. Other threads touch the stream only while holding
 * the connection's lock.
 */
#include "platform/audio/pulse_capture.h"

#include <cstring>
#include <vector>

#include "platform/pulse/connection.h"

namespace tavro::platform::audio {
namespace {

using pulse::Connection;

// The sample type that a data callback takes.
template <class Callback>
struct SampleOf;
// Reads the sample type out of the callback's signature, so I16Callback gives std::int16_t. The
// general template has no definition, so another kind of callback fails to compile.
template <class T>
struct SampleOf<std::function<void(std::span<const T>)>> {
  using type = T;
};

std::expected<std::unique_ptr<Connection>, std::string> connect(const std::optional<std::string>& server,
                                                               std::string thread_name) {
  pulse::ConnectOptions options;
  options.server = server;
  options.thread_name = std::move(thread_name);
  return Connection::open(options);
}

// The server converts for its clients whatever its device uses (24- and
// 32-bit integers, 8-bit, A-law), so every device is offered as 32-bit
// float at its own rate and channel count, and no device is refused for
// its sample format.
std::expected<StreamConfig, std::string> config_of(const pulse::SourceInfo& source) {
  const pa_sample_spec& spec = source.sample_spec;
  // Checked before use, so that a rate or channel count outside libpulse's limits becomes an error
  // and not a configuration.
  if (!pa_sample_spec_valid(&spec)) return std::unexpected(std::string("Invalid sample specification"));
  return StreamConfig{spec.rate, static_cast<std::uint16_t>(spec.channels), SampleFormat::F32};
}

std::expected<StreamConfig, std::string> source_config(const std::optional<std::string>& server,
                                                      const Device& device) {
  auto connection = connect(server, "audio-query");
  if (!connection) return std::unexpected(connection.error());
  auto source = (*connection)->source_by_name(device.id);
  // Two levels of result: the outer one fails when the query does, the inner one is empty when the
  // server has no source of that name.
  if (!source) return std::unexpected(source.error());
  if (!*source) return std::unexpected(std::string(pa_strerror(PA_ERR_NOENTITY)));
  return config_of(**source);
}

// One record stream on a connection of its own: the connection's loop
// thread is the stream's thread.
class PulseStream : public CaptureStream {
 public:
  PulseStream(DataCallback data, ErrorCallback error) : data_(std::move(data)), error_(std::move(error)) {}

  // The callbacks are removed before the disconnect, so that ending the stream does not call back
  // into this object. The lock is given up at the end of the block, before the connection is
  // reset, because the loop thread needs it to finish. A stream whose open() failed halfway is
  // released here too.
  ~PulseStream() override {
    if (connection_ && stream_) {
      auto held = connection_->lock();
      pa_stream_set_read_callback(stream_, nullptr, nullptr);
      pa_stream_set_state_callback(stream_, nullptr, nullptr);
      pa_stream_disconnect(stream_);
      pa_stream_unref(stream_);
      stream_ = nullptr;
    }
    // Stops the loop thread and waits for it: no callback runs after this.
    connection_.reset();
  }

  std::expected<void, std::string> open(std::unique_ptr<Connection> connection, const Device& device,
                                        const pa_sample_spec& spec) {
    // Stored before anything can fail, so that the destructor cleans up after each early return,
    // and before the callbacks are set, since on_state signals through it.
    connection_ = std::move(connection);
    pa_channel_map map;
    auto source = connection_->source_by_name(device.id);
    if (!source) return std::unexpected(source.error());
    if (!*source) return std::unexpected(std::string(pa_strerror(PA_ERR_NOENTITY)));
    // The device's own channel layout when the counts agree, so that the
    // server does not remix the channels.
    if ((*source)->channel_map.channels == spec.channels) {
      map = (*source)->channel_map;
    } else {
      // Unlike the plain default map, this also works for channel counts without a standard
      // layout, by filling up with auxiliary channels.
      pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
    }
    frame_bytes_ = pa_frame_size(&spec);

    auto held = connection_->lock();
    stream_ = pa_stream_new(connection_->context(), "Tavro capture", &spec, &map);
    if (!stream_) return std::unexpected(connection_->error_text());
    // Set before connecting, so that no state change is missed; on_state wakes the wait below.
    pa_stream_set_state_callback(stream_, &PulseStream::on_state, this);
    pa_stream_set_read_callback(stream_, &PulseStream::on_read, this);
    // Short fragments keep the live events flowing; the server's default
    // for record streams would hand over seconds at a time.
    pa_buffer_attr attr;
    // The value -1 leaves a field to the server. The fields on the next line matter only for
    // playback.
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
    // 20 ms of sound: at 48000 Hz with two float channels that is 960 frames of 8 bytes, or 7680
    // bytes.
    attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(20'000, &spec));
    // Starting corked keeps the stream silent until play(). With ADJUST_LATENCY the server also
    // tries to set the device's latency to suit the fragment size.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
    if (pa_stream_connect_record(stream_, device.id.c_str(), &attr, flags) < 0)
      return std::unexpected(connection_->error_text());
    pa_stream* stream = stream_;
    // Failed and terminated end the wait as well, otherwise a refused stream would never wake the
    // caller; the state is then checked again to tell them apart.
    auto ready = connection_->wait_until(held, [stream] {
      const auto state = pa_stream_get_state(stream);
      return state == PA_STREAM_READY || state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED;
    });
    if (!ready) return std::unexpected(ready.error());
    if (pa_stream_get_state(stream_) != PA_STREAM_READY) return std::unexpected(connection_->error_text());
    // Until here a failure is the return value of open(); from now on on_state reports it to the
    // error callback.
    ready_ = true;
    return {};
  }

  // Uncorks the stream and waits for the server's answer. In Pending, success is -1 while no
  // answer has come, 0 for a refusal and positive when the stream runs.
  std::expected<void, std::string> play() override {
    struct Pending {
      Connection* connection;
      int success = -1;
    } pending{connection_.get()};
    auto held = connection_->lock();
    pa_operation* operation = pa_stream_cork(
        stream_, 0,
        [](pa_stream*, int success, void* userdata) {
          auto* p = static_cast<Pending*>(userdata);
          p->success = success;
          p->connection->signal();
        },
        &pending);
    if (!operation) return std::unexpected(connection_->error_text());
    auto done = connection_->wait_until(held, [&] { return pending.success >= 0; });
    // Without an answer the operation is cancelled, so that its callback cannot write to pending
    // after this stack frame is gone.
    if (!done) pa_operation_cancel(operation);
    pa_operation_unref(operation);
    if (!done) return std::unexpected(done.error());
    if (pending.success == 0) return std::unexpected(connection_->error_text());
    return {};
  }

 private:
  static void on_state(pa_stream* stream, void* userdata) {
    auto* self = static_cast<PulseStream*>(userdata);
    const auto state = pa_stream_get_state(stream);
    if (self->ready_ && state == PA_STREAM_FAILED && self->error_) {
      self->error_(pa_strerror(pa_context_errno(pa_stream_get_context(stream))));
    }
    // Signalled on each change, also without an error callback, as open() may be waiting for the
    // new state.
    self->connection_->signal();
  }

  // Runs on the loop thread and empties the stream's buffer, as one call may find several
  // fragments waiting.
  static void on_read(pa_stream* stream, std::size_t, void* userdata) {
    auto* self = static_cast<PulseStream*>(userdata);
    while (pa_stream_readable_size(stream) > 0) {
      const void* data = nullptr;
      std::size_t bytes = 0;
      if (pa_stream_peek(stream, &data, &bytes) < 0) {
        if (self->error_) self->error_(pa_strerror(pa_context_errno(pa_stream_get_context(stream))));
        return;
      }
      // Zero bytes means that there is no fragment, and then nothing may be dropped. A hole has a
      // length but no data, and must be dropped like a normal fragment to get past it.
      if (bytes == 0) return;
      // A hole (data lost by the server) has no bytes to deliver.
      if (data) self->deliver(static_cast<const std::uint8_t*>(data), bytes);
      pa_stream_drop(stream);
    }
  }

  // Hands whole frames to the data callback, keeping a cut-off frame for the
  // next fragment; copying also gives the samples their alignment.
  void deliver(const std::uint8_t* data, std::size_t bytes) {
    carry_.insert(carry_.end(), data, data + bytes);
    // The division rounds down to whole frames. With 8-byte frames, 20 bytes give 16 to deliver
    // and 4 to keep; 12 more bytes then complete 16.
    const std::size_t whole = carry_.size() / frame_bytes_ * frame_bytes_;
    if (whole == 0) return;
    // Picks the branch for the callback that is held. build_input_stream matched the stream's
    // format to it, so the whole frames divide evenly into samples.
    std::visit(
        [&](auto& callback) {
          using Sample = typename SampleOf<std::decay_t<decltype(callback)>>::type;
          auto& scratch = scratch_of<Sample>();
          scratch.resize(whole / sizeof(Sample));
          std::memcpy(scratch.data(), carry_.data(), whole);
          callback(std::span<const Sample>(scratch.data(), scratch.size()));
        },
        data_);
    carry_.erase(carry_.begin(), carry_.begin() + static_cast<std::ptrdiff_t>(whole));
  }

  // The vectors are members so that their memory is reused from one fragment to the next. The
  // unsigned branch is needed for std::visit to compile, though build_input_stream refuses such
  // callbacks.
  template <class Sample>
  std::vector<Sample>& scratch_of() {
    if constexpr (std::is_same_v<Sample, float>) {
      return f32_;
    } else if constexpr (std::is_same_v<Sample, std::int16_t>) {
      return i16_;
    } else {
      return u16_;
    }
  }

  DataCallback data_;
  ErrorCallback error_;
  std::size_t frame_bytes_ = 1;
  std::vector<std::uint8_t> carry_;
  std::vector<float> f32_;
  std::vector<std::int16_t> i16_;
  std::vector<std::uint16_t> u16_;
  bool ready_ = false;
  // Last: destroyed first, so the loop thread ends before the callbacks go.
  std::unique_ptr<Connection> connection_;
  pa_stream* stream_ = nullptr;
};

}  // namespace

// The result has no room for an error, so a failed connection or query looks the same as having no
// microphone.
std::optional<Device> PulseCapture::default_input_device() {
  auto connection = connect(server_, "audio-query");
  if (!connection) return std::nullopt;
  auto server = (*connection)->server_info();
  if (!server || server->default_source.empty()) return std::nullopt;
  auto source = (*connection)->source_by_name(server->default_source);
  if (!source || !*source || (*source)->is_monitor) return std::nullopt;
  return Device{(*source)->name, (*source)->description};
}

std::optional<Device> PulseCapture::default_output_device() {
  auto connection = connect(server_, "audio-query");
  if (!connection) return std::nullopt;
  auto server = (*connection)->server_info();
  if (!server || server->default_sink.empty()) return std::nullopt;
  auto sink = (*connection)->sink_by_name(server->default_sink);
  if (!sink || !*sink || (*sink)->monitor_source.empty()) return std::nullopt;
  // The id is the monitor source's name, so the configuration query and the stream can look it up
  // like an input device; the description is the sink's own.
  return Device{(*sink)->monitor_source, (*sink)->description};
}

std::expected<StreamConfig, std::string> PulseCapture::default_input_config(const Device& device) {
  return source_config(server_, device);
}

std::expected<StreamConfig, std::string> PulseCapture::default_output_config(const Device& device) {
  // The monitor source carries the sink's own sample specification.
  return source_config(server_, device);
}

std::expected<std::unique_ptr<CaptureStream>, std::string> PulseCapture::build_input_stream(
    const Device& device, const StreamParams& params, DataCallback data, ErrorCallback error) {
  // The format starts as float, which fits F32Callback, and is changed for 16-bit callbacks.
  pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, params.sample_rate, static_cast<std::uint8_t>(params.channels)};
  if (std::holds_alternative<I16Callback>(data)) spec.format = PA_SAMPLE_S16NE;
  if (std::holds_alternative<U16Callback>(data))
    return std::unexpected(std::string("PulseAudio has no unsigned 16-bit sample format"));
  // The channel count is tested before narrowing as well: 258 channels would become 2 in the 8-bit
  // field and pass as valid.
  if (params.channels > PA_CHANNELS_MAX || !pa_sample_spec_valid(&spec))
    return std::unexpected(std::string("Invalid sample specification"));
  auto connection = connect(server_, "audio-capture");
  if (!connection) return std::unexpected(connection.error());
  auto stream = std::make_unique<PulseStream>(std::move(data), std::move(error));
  // On failure the half-opened stream is destroyed on return, which also closes its connection.
  if (auto opened = stream->open(std::move(*connection), device, spec); !opened)
    return std::unexpected(opened.error());
  return stream;
}

std::shared_ptr<AudioCapture> system_audio_capture() {
  // Initialised once, even when several threads make the first call together.
  static const auto capture = std::make_shared<PulseCapture>();
  return capture;
}

}  // namespace tavro::platform::audio
