// ProtocolClient: our client of the Sentry protocol. Events get the scope's
// tags and breadcrumbs, the release and environment, the device and OS
// contexts, the list of loaded modules and (when they carry no stack trace)
// the capturing thread's stack; then the before-send hook decides, and what
// passes is sent as an envelope from the transport's thread. The client
// also captures program crashes (crash_capture.h) and tracks one session
// per run.
//
// Guaranteed: nothing is sent that the before-send hook has not passed;
// crash reports are written and sessions sent only while `reporting` is on.
// flush and close return within their time-out. The host name is never
// collected; module paths are scrubbed.
// Threads: every method may be called from any thread at once.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "sentry/client.h"
#include "sentry/dsn.h"
#include "sentry/protocol.h"
#include "sentry/scope.h"
#include "sentry/transport.h"

namespace tavro::sentry {

class CrashCapture;

struct ClientOptions {
  std::string dsn;
  std::string release;
  std::string environment;
  // Share of events sent (1.0: none is sampled out).
  double sample_rate = 1.0;
  std::size_t max_breadcrumbs = 100;
  // Events without a stack trace get the capturing thread's.
  bool attach_stacktrace = true;
  // Crash capture, the device and OS contexts and the module list.
  bool default_integrations = true;
  bool auto_session_tracking = true;
  // The longest that close waits for what is still to go.
  std::chrono::milliseconds shutdown_timeout{2000};
  // None drops the event.
  std::function<std::optional<Event>(Event)> before_send;
  // The reporting switch, which crash capture and session updates follow.
  std::shared_ptr<const std::atomic<bool>> reporting;
  std::filesystem::path crash_folder;
};

class ProtocolClient final : public SentryClient {
 public:
  // A client without a usable DSN is returned disabled: it starts no
  // thread and sends nothing.
  static std::shared_ptr<ProtocolClient> start(ClientOptions options);
  ~ProtocolClient() override;

  bool is_enabled() const override { return transport_ != nullptr; }
  void set_tag(std::string key, std::string value) override { scope_.set_tag(std::move(key), std::move(value)); }
  void add_breadcrumb(Breadcrumb crumb) override { scope_.add_breadcrumb(std::move(crumb)); }
  Uuid capture_event(Event event) override;
  bool flush(std::chrono::milliseconds timeout) override;
  void close(std::chrono::milliseconds timeout) override;
  void reporting_switched_on() override;

  // The file this process's crash report is written to (empty when crash
  // capture is off).
  std::filesystem::path crash_report_path() const;

 private:
  explicit ProtocolClient(ClientOptions options);

  enum class Outcome { dropped, queued };
  // What of the scope an event gets: a crash of an earlier run gets the
  // tags, but not this run's breadcrumbs.
  enum class ScopeUse { all, tags_only };
  // The capture pipeline; `done` is told whether the envelope arrived.
  Outcome capture(Event event, std::optional<Session> session, SendDone done, ScopeUse scope = ScopeUse::all);
  bool send_crash_report_now(const std::filesystem::path& path);
  bool reporting_on() const { return options_.reporting && options_.reporting->load(); }
  // The session update to send with an event of `level`, if any.
  std::optional<Session> session_update(Level level, bool crashed);

  ClientOptions options_;
  std::optional<Dsn> dsn_;
  Scope scope_;
  std::unique_ptr<Transport> transport_;
  std::unique_ptr<CrashCapture> crash_capture_;
  std::atomic<bool> closed_{false};
  std::atomic<bool> pending_sent_{false};

  std::mutex session_mutex_;
  Session session_;  // guarded by session_mutex_
  std::shared_ptr<std::atomic<bool>> session_sent_ = std::make_shared<std::atomic<bool>>(false);
  std::once_flag closed_once_;
};

}  // namespace tavro::sentry
