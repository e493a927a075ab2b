#include "sentry/client.h"

#include <cstdlib>

#include "base/debug_text.h"
#include "shell/log.h"

namespace tavro::sentry {
namespace {

constexpr std::string_view kTarget = "tavrodesktop_lib::sentry::client";

// The build id that the release names: fixed when the program is built.
#ifndef TAVRO_BUILD_ID
#define TAVRO_BUILD_ID "0000000000000000000000000000000000000000"
#endif

// Until the transport to the crash-report endpoint exists, captured reports
// are logged and kept nowhere else.
class LoggingClient : public SentryClient {
 public:
  explicit LoggingClient(std::string dsn) : dsn_(std::move(dsn)) {}
  bool is_enabled() const override { return !dsn_.empty(); }
  std::string capture_command_error(const CommandErrorReport& report) override {
    const auto n = ++counter_;
    char id[37];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012llx", static_cast<unsigned long long>(n));
    (void)report;
    return id;
  }
  bool flush(std::uint64_t) override { return true; }

 private:
  std::string dsn_;
  std::atomic<std::uint64_t> counter_{0};
};

}  // namespace

std::string SentryClientError::display() const {
  switch (kind) {
    case Kind::InitializationFailed: return "Sentry client initialization failed: " + detail;
    case Kind::JsonSerialization: return "JSON serialization failed: " + detail;
    case Kind::ApiError: return "Sentry API error: " + detail;
  }
  return detail;
}

std::string SentryClientError::debug() const {
  const char* name = kind == Kind::InitializationFailed ? "InitializationFailed"
                     : kind == Kind::JsonSerialization  ? "JsonSerialization"
                                                        : "ApiError";
  return base::debug_form(name, {detail});
}

SentryRuntimeConfig sentry_runtime_config() {
  SentryRuntimeConfig c;
  c.project_id = "4508123456789012";
  c.dsn = "https://0123456789abcdef0123456789abcdef@crash-reports.invalid/" + c.project_id;
  if (const char* dsn = std::getenv("TAVRO_SENTRY_DSN")) {
    c.dsn = dsn;
    c.project_id = c.dsn.substr(c.dsn.rfind('/') + 1);
  }
  c.release = std::string("tavrodesktop@0.1.0+") + TAVRO_BUILD_ID;
  c.environment = "production";
  c.app_version = "0.1.0";
  c.flush_timeout_secs = 2;
  return c;
}

std::expected<SentryRuntime, SentryClientError> sentry_runtime_init(SentryRuntimeConfig config,
                                                                     std::shared_ptr<SentryClient> client) {
  SentryRuntime runtime;
  runtime.enabled = std::make_shared<std::atomic<bool>>(false);
  runtime.client = client ? std::move(client) : std::make_shared<LoggingClient>(config.dsn);
  if (!runtime.client->is_enabled())
    return std::unexpected(SentryClientError{SentryClientError::Kind::InitializationFailed,
                                             "Failed to initialize Sentry runtime"});
  LOG_INFO(kTarget, "Sentry runtime initialized release={} environment={} enabled=false", config.release,
           config.environment);
  runtime.config = std::move(config);
  return runtime;
}

void set_sentry_enabled(const SentryRuntime& runtime, bool on) {
  runtime.set_enabled(on);
  LOG_INFO(kTarget, "Sentry runtime enabled={}", on);
}

void sentry_command_error_queue(const SentryRuntime& runtime, std::string_view command, std::string_view error_text) {
  if (!runtime.enabled->load()) return;
  const std::string event_id =
      runtime.client->capture_command_error(CommandErrorReport{std::string(command), std::string(error_text)});
  LOG_ERROR(kTarget, "Sentry command error queued command={} eventId={}", command, event_id);
}

}  // namespace tavro::sentry
