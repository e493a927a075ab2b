// The crash-report client's managed state. Reports leave the process only
// while the reporting switch is on; it is off when the runtime is created and
// changes only through "set_sentry_enabled".
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavro::sentry {

struct SentryRuntimeConfig {
  std::string dsn;
  std::string project_id;
  std::string release;
  std::string environment;
  std::string app_version;
  std::uint64_t flush_timeout_secs = 2;
};

// One failed command, as handed to the client library.
struct CommandErrorReport {
  std::string command;
  std::string error_text;
};

// The client library as the runtime uses it.
class SentryClient {
 public:
  virtual ~SentryClient() = default;
  virtual bool is_enabled() const = 0;
  // Captures the report; returns the event id.
  virtual std::string capture_command_error(const CommandErrorReport& report) = 0;
  virtual bool flush(std::uint64_t timeout_secs) = 0;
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

  bool is_enabled() const { return enabled->load(); }
  void set_enabled(bool on) const { enabled->store(on); }
};

// The built-in settings. The endpoint is a setting of its own
// (TAVRO_SENTRY_DSN overrides the built-in one) so tests can point it at a
// local server.
SentryRuntimeConfig sentry_runtime_config();

// Starts the client with `config`. `client` replaces the library client
// (tests); without it a client for config.dsn is made.
std::expected<SentryRuntime, SentryClientError> sentry_runtime_init(SentryRuntimeConfig config,
                                                                     std::shared_ptr<SentryClient> client = nullptr);

// The body of "set_sentry_enabled": stores `on` into the reporting switch
// (replacing the old value) and logs "Sentry runtime enabled=<on>" at info
// level. Never fails and queues nothing.
void set_sentry_enabled(const SentryRuntime& runtime, bool on);

// Hands a failed command's error text to the client, only while the switch
// is on (with it off this costs one atomic read). Never fails.
void sentry_command_error_queue(const SentryRuntime& runtime, std::string_view command, std::string_view error_text);

// Passes `result` through unchanged, queuing its error first.
template <class T>
std::expected<T, std::string> report_command_result(const SentryRuntime& runtime, std::string_view command,
                                                    std::expected<T, std::string> result) {
  if (!result) sentry_command_error_queue(runtime, command, result.error());
  return result;
}

}  // namespace tavro::sentry
