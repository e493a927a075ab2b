/*
 * Builds the crash-report runtime, switches its reporting on and off, turns failures into events
 * and releases the client at the end. Settings go into sentry_runtime_init, which ties one shared
 * atomic switch to the runtime and to the ProtocolClient it starts. Command errors test that
 * switch before any work is done, while fatal errors go straight to the client and rely on its
 * before-send filter. Both kinds must be captured before the release, because a closed client
 * drops what comes later. A once_flag shared through the runtime makes the release happen a single
 * time.
 */
#include "sentry/client.h"

#include <cstdlib>

#include "base/clock.h"
#include "base/debug_text.h"
#include "base/xdg.h"
#include "sentry/protocol_client.h"
#include "sentry/scrub.h"
#include "shell/log.h"

namespace tavro::sentry {
namespace {

constexpr std::string_view kTarget = "tavrodesktop_lib::sentry::client";

// The build id that the release names: fixed when the program is built.
#ifndef TAVRO_BUILD_ID
#define TAVRO_BUILD_ID "0000000000000000000000000000000000000000"
#endif

// The application's identifier names its folders (as the shell's do).
constexpr std::string_view kAppIdentifier = "com.brantoric.tavrodesktop";

// The seconds convert to milliseconds without loss, so a setting of 2 gives 2000 ms.
std::chrono::milliseconds flush_timeout(const SentryRuntimeConfig& config) {
  return std::chrono::seconds(config.flush_timeout_secs);
}

}  // namespace

std::string SentryClientError::display() const {
  switch (kind) {
    case Kind::InitializationFailed: return "Sentry client initialization failed: " + detail;
    case Kind::JsonSerialization: return "JSON serialization failed: " + detail;
    case Kind::ApiError: return "Sentry API error: " + detail;
  }
  // Reached only if kind holds a value outside the three enumerators.
  return detail;
}

std::string SentryClientError::debug() const {
  const char* name = kind == Kind::InitializationFailed ? "InitializationFailed"
                     : kind == Kind::JsonSerialization  ? "JsonSerialization"
                                                        : "ApiError";
  return base::debug_form(name, {detail});
}

SentryRuntime::~SentryRuntime() {
  // A moved-from runtime has a null released_, so its destruction leaves the client open for the
  // runtime that took it over.
  if (released_) sentry_runtime_shutdown(*this);
}

SentryRuntimeConfig sentry_runtime_config() {
  SentryRuntimeConfig c;
  c.project_id = "4508123456789012";
  c.dsn = "https://0123456789abcdef0123456789abcdef@crash-reports.invalid/" + c.project_id;
  // The project id is what follows the last slash: a DSN ending in "/42" gives "42". Without a
  // slash, rfind returns npos, npos + 1 wraps to 0 and the whole text becomes the id.
  if (const char* dsn = std::getenv("TAVRO_SENTRY_DSN")) {
    c.dsn = dsn;
    c.project_id = c.dsn.substr(c.dsn.rfind('/') + 1);
  }
  // The version stands here and again in app_version; change both together.
  c.release = std::string("tavrodesktop@0.1.0+") + TAVRO_BUILD_ID;
  c.environment = "production";
  c.app_version = "0.1.0";
  c.flush_timeout_secs = 2;
  c.crash_folder = base::xdg_cache_home() / kAppIdentifier / "crash-reports";
  return c;
}

std::expected<SentryRuntime, SentryClientError> sentry_runtime_init(SentryRuntimeConfig config,
                                                                     std::shared_ptr<SentryClient> client) {
  // Shared ownership lets the client's filter go on reading the switch even if the client outlives
  // the runtime.
  auto enabled = std::make_shared<std::atomic<bool>>(false);
  if (!client) {
    ClientOptions options;
    options.dsn = config.dsn;
    options.release = config.release;
    options.environment = config.environment;
    options.sample_rate = 1.0;  // no tracing: nothing else is sampled
    options.max_breadcrumbs = 100;
    options.attach_stacktrace = true;
    options.default_integrations = true;
    options.auto_session_tracking = true;
    options.shutdown_timeout = flush_timeout(config);
    // The switch is read anew for each event, so a change applies to the next event without
    // restarting the client.
    options.before_send = [switch_ = enabled](Event event) { return sentry_before_send(std::move(event), switch_->load()); };
    options.reporting = enabled;
    options.crash_folder = config.crash_folder;
    client = ProtocolClient::start(std::move(options));
  }
  // On failure no SentryRuntime has been built yet, so nothing is flushed or logged and the client
  // reference is simply dropped.
  if (!client->is_enabled())
    return std::unexpected(SentryClientError{SentryClientError::Kind::InitializationFailed,
                                             "Failed to initialize Sentry runtime"});
  client->set_tag("platform", std::string(kNativePlatform));
  client->set_tag("appVersion", config.app_version);
  LOG_INFO(kTarget, "Sentry runtime initialized release={} environment={} enabled=false", config.release,
           config.environment);
  // The moves come last because the client options, the tags and the log line above still read
  // config.
  SentryRuntime runtime;
  runtime.config = std::move(config);
  runtime.enabled = std::move(enabled);
  runtime.client = std::move(client);
  // From here on the destructor flushes and closes; a default-constructed runtime lacks this flag
  // and does neither.
  runtime.released_ = std::make_shared<std::once_flag>();
  return runtime;
}

void set_sentry_enabled(const SentryRuntime& runtime, bool on) {
  // Stored before the client is told, so a client that reads the switch during
  // reporting_switched_on finds it on.
  runtime.enabled->store(on);
  LOG_INFO(kTarget, "Sentry runtime enabled={}", on);
  if (on) runtime.client->reporting_switched_on();
}

void sentry_command_error_queue(const SentryRuntime& runtime, std::string_view command, std::string_view error_text) {
  // Tested before scrubbing and building, which keeps a failed command cheap while reporting is
  // off. The runtime must come from sentry_runtime_init, since neither pointer is checked for
  // null.
  if (!runtime.enabled->load()) return;
  const std::string scrubbed = scrub_text(error_text);

  Breadcrumb crumb;
  crumb.type = "error";
  crumb.category = "native.command";
  crumb.message = std::string(command) + " failed";
  crumb.level = Level::error;
  crumb.data.insert_or_assign("command", json::Value(command));
  crumb.timestamp_millis = base::now_unix_millis();
  // Added before the capture so that the event, completed from the scope, already carries this
  // breadcrumb.
  runtime.client->add_breadcrumb(std::move(crumb));

  Event event;
  event.level = Level::error;
  event.message = "Karvo command failed: " + std::string(command);
  event.platform = std::string(kNativePlatform);
  event.tags.insert_or_assign("command", std::string(command));
  event.tags.insert_or_assign("platform", std::string(kNativePlatform));
  event.extra.insert_or_assign("errorKind", json::Value("command_error"));
  event.extra.insert_or_assign("sanitizedMessage", json::Value(scrubbed));
  Exception exception;
  exception.type = "CommandError";
  exception.value = scrubbed;
  event.exceptions.push_back(std::move(exception));
  const Uuid id = runtime.client->capture_event(std::move(event));
  LOG_ERROR(kTarget, "Sentry command error queued command={} eventId={}", command, id.hyphenated());
}

void sentry_capture_fatal_error(const SentryRuntime& runtime, std::string_view message) {
  Event event;
  event.level = Level::fatal;
  event.message = std::string(message);
  event.platform = std::string(kNativePlatform);
  Exception exception;
  exception.type = "FatalError";
  exception.value = std::string(message);
  // Marks the error as unhandled, unlike a command error, which has no mechanism.
  exception.mechanism = Mechanism{.type = "fatal_error", .handled = false};
  event.exceptions.push_back(std::move(exception));
  runtime.client->capture_event(std::move(event));
}

void sentry_runtime_shutdown(const SentryRuntime& runtime) {
  if (!runtime.released_ || !runtime.client) return;
  // A thread that calls while another is releasing waits here until that release has finished.
  // Flush and close each get the full time-out, so a setting of 2 can take about 4 seconds in all.
  std::call_once(*runtime.released_, [&] {
    const bool completed = runtime.client->flush(flush_timeout(runtime.config));
    LOG_INFO(kTarget, "Sentry runtime flush completed={}", completed);
    runtime.client->close(flush_timeout(runtime.config));
  });
}

void sentry_runtime_before_exit(const SentryRuntime& runtime, std::string_view fatal_message) {
  // Captured ahead of the release so that the flush below can still send it.
  if (!fatal_message.empty() && runtime.client) sentry_capture_fatal_error(runtime, fatal_message);
  sentry_runtime_shutdown(runtime);
}

}  // namespace tavro::sentry
