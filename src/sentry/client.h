// The crash-report client's managed state, SentryRuntime. Reports leave the
// process only while the reporting switch is on; it is off when the runtime
// is created and changes only through "set_sentry_enabled". The switch is
// read by the command-error queue and by the before-send filter that every
// event passes; crash capture and session updates follow it too, so nothing
// leaves the machine while it is off.
//
// Guaranteed: with the switch off a failed command costs one atomic read.
// The runtime is released once: its flush (within flush_timeout_secs) and
// the client's close run at the first of sentry_runtime_shutdown or the
// runtime's destruction, never twice.
// Threads: SentryRuntime is shared without a lock by every thread that runs
// commands; every function here may be called from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "sentry/protocol.h"

namespace tavro::sentry {

struct SentryRuntimeConfig {
  std::string dsn;
  std::string project_id;
  std::string release;
  std::string environment;
  std::string app_version;
  std::uint64_t flush_timeout_secs = 2;
  // Where a crash's report waits when it cannot be sent at once.
  std::filesystem::path crash_folder;
};

// The word that names the native platform: the events' platform and the
// "platform" tag.
inline constexpr std::string_view kNativePlatform = "native";

// The client library as the runtime uses it (ProtocolClient, or a test's).
class SentryClient {
 public:
  virtual ~SentryClient() = default;
  // False when the client has no usable endpoint.
  virtual bool is_enabled() const = 0;
  virtual void set_tag(std::string key, std::string value) = 0;
  virtual void add_breadcrumb(Breadcrumb crumb) = 0;
  // Completes the event from the scope and the integrations, passes it
  // through the before-send filter and queues what passes. Returns the
  // event's id, also when the filter dropped it.
  virtual Uuid capture_event(Event event) = 0;
  // True when everything queued went out (or failed) within `timeout`.
  virtual bool flush(std::chrono::milliseconds timeout) = 0;
  // Ends the session and the transport, waiting at most `timeout`; later
  // captures are dropped.
  virtual void close(std::chrono::milliseconds timeout) = 0;
  // Reporting was switched on: crash reports kept from earlier runs go now.
  virtual void reporting_switched_on() = 0;
};

struct SentryClientError {
  enum class Kind { InitializationFailed, JsonSerialization, ApiError } kind;
  std::string detail;
  std::string display() const;
  std::string debug() const;  // `InitializationFailed("…")`
};

struct SentryRuntime {
  SentryRuntimeConfig config;
  std::shared_ptr<std::atomic<bool>> enabled;
  std::shared_ptr<SentryClient> client;

  SentryRuntime() = default;
  SentryRuntime(SentryRuntime&&) noexcept = default;
  SentryRuntime& operator=(SentryRuntime&&) = delete;
  // Releasing the runtime flushes and closes its client (sentry_runtime_shutdown).
  ~SentryRuntime();

  bool is_enabled() const { return enabled->load(); }
  // Stores the switch only (no log line, no crash reports sent); tests.
  void set_enabled(bool on) const { enabled->store(on); }

 private:
  friend std::expected<SentryRuntime, SentryClientError> sentry_runtime_init(SentryRuntimeConfig,
                                                                              std::shared_ptr<SentryClient>);
  friend void sentry_runtime_shutdown(const SentryRuntime&);
  std::shared_ptr<std::once_flag> released_;
};

// The built-in settings. The endpoint is a setting of its own
// (TAVRO_SENTRY_DSN overrides the built-in one) so tests can point it at a
// local server; crash reports wait under $XDG_CACHE_HOME.
SentryRuntimeConfig sentry_runtime_config();

// Starts the client with `config`. `client` replaces the library client
// (tests); without it a ProtocolClient for config.dsn is started, with the
// before-send filter bound to the runtime's switch. Fails with
// InitializationFailed "Failed to initialize Sentry runtime" when the client
// has no usable endpoint.
std::expected<SentryRuntime, SentryClientError> sentry_runtime_init(SentryRuntimeConfig config,
                                                                     std::shared_ptr<SentryClient> client = nullptr);

// The body of "set_sentry_enabled": stores `on` into the reporting switch
// (replacing the old value) and logs "Sentry runtime enabled=<on>" at info
// level; when on, crash reports of earlier runs are handed to the client.
// Never fails and queues nothing.
void set_sentry_enabled(const SentryRuntime& runtime, bool on);

// Hands a failed command's error text to the client as one breadcrumb and
// one event, only while the switch is on. Never fails.
void sentry_command_error_queue(const SentryRuntime& runtime, std::string_view command, std::string_view error_text);

// Passes `result` through unchanged, queuing its error first.
template <class T>
std::expected<T, std::string> report_command_result(const SentryRuntime& runtime, std::string_view command,
                                                    std::expected<T, std::string> result) {
  if (!result) sentry_command_error_queue(runtime, command, result.error());
  return result;
}

// A fatal error of the program (one that ends it with status 101) as a
// crash report of level fatal. Sent only while the switch is on.
void sentry_capture_fatal_error(const SentryRuntime& runtime, std::string_view message);

// The runtime's release: flushes (at most flush_timeout_secs), logs
// "Sentry runtime flush completed=<true|false>", then closes the client.
// Runs once per runtime; later calls return at once.
void sentry_runtime_shutdown(const SentryRuntime& runtime);

// The process is about to end: a fatal error (when `fatal_message` is not
// empty) is captured first, then the runtime is released as above.
void sentry_runtime_before_exit(const SentryRuntime& runtime, std::string_view fatal_message);

}  // namespace tavro::sentry
