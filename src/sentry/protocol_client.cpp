/*
 * Fills in events, filters them and hands them to the transport as envelopes, and keeps the
 * session record of this run. Live events, reports left in the crash folder and this process's own
 * crash report all pass through capture, so the same sampling and before-send hook apply to each.
 * The session record changes under session_mutex_, while session_sent_ is an atomic shared with
 * the crash capture settings, which tells whether an update has already been taken for sending.
 * Closing happens once and in a fixed order: crash capture stops, new events are refused, the last
 * session update is queued and the transport shuts down.
 */
#include "sentry/protocol_client.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <future>
#include <random>
#include <system_error>

#include "base/clock.h"
#include "sentry/crash_capture.h"
#include "sentry/crash_report.h"
#include "sentry/envelope.h"
#include "sentry/native_context.h"

namespace tavro::sentry {
namespace {

// The pipeline's own frames (capture and capture_event) on top of the
// attached stack.
constexpr int kPipelineFrames = 2;

bool carries_stacktrace(const Event& event) {
  if (event.stacktrace) return true;
  for (const auto& exception : event.exceptions)
    if (exception.stacktrace) return true;
  return false;
}

// A mechanism whose handled field is unset does not count, because an empty optional compares
// unequal to false.
bool unhandled(const Event& event) {
  for (const auto& exception : event.exceptions)
    if (exception.mechanism && exception.mechanism->handled == false) return true;
  return false;
}

// The draw lies in [0, 1), so a rate of 0 drops every event; at 0.25 a draw of 0.1 is kept and one
// of 0.6 is dropped. Each thread has its own generator, which spares a lock.
bool sampled_out(double rate) {
  if (rate >= 1.0) return false;
  thread_local std::mt19937_64 generator{std::random_device{}()};
  return std::uniform_real_distribution<double>(0.0, 1.0)(generator) >= rate;
}

}  // namespace

// The scope reads options_ and not the parameter, which has been moved from by then; this relies
// on options_ being declared before scope_.
ProtocolClient::ProtocolClient(ClientOptions options)
    : options_(std::move(options)), scope_(options_.max_breadcrumbs) {
  session_.sid = Uuid::random();
  session_.started_millis = base::now_unix_millis();
  session_.timestamp_millis = session_.started_millis;
  session_.release = options_.release;
  session_.environment = options_.environment;
}

std::shared_ptr<ProtocolClient> ProtocolClient::start(ClientOptions options) {
  // Parsed first, since the next statement moves options away.
  auto dsn = parse_dsn(options.dsn);
  std::shared_ptr<ProtocolClient> client(new ProtocolClient(std::move(options)));
  if (!dsn) return client;
  // The client keeps its own copy because each envelope header needs the DSN text after the
  // transport has taken the other.
  client->dsn_ = *dsn;
  client->transport_ = make_curl_transport(std::move(*dsn));
  if (client->options_.default_integrations && client->options_.reporting && !client->options_.crash_folder.empty()) {
    CrashCaptureSettings settings;
    settings.folder = client->options_.crash_folder;
    settings.reporting = client->options_.reporting;
    settings.release = client->options_.release;
    settings.environment = client->options_.environment;
    settings.session_id = client->session_.sid;
    settings.session_started_millis = client->session_.started_millis;
    settings.session_sent = client->session_sent_;
    // The at-once send gets the whole shutdown time-out; the handler
    // waits a little longer for its answer.
    settings.send_wait = client->options_.shutdown_timeout + std::chrono::milliseconds(500);
    // A plain pointer, since a shared_ptr held in the callback would let the client keep itself
    // alive through crash_capture_. close resets crash_capture_ before the other members go.
    ProtocolClient* self = client.get();
    client->crash_capture_ =
        CrashCapture::install(std::move(settings), [self](const std::filesystem::path& path) {
          return self->send_crash_report_now(path);
        });
  }
  return client;
}

ProtocolClient::~ProtocolClient() { close(std::chrono::milliseconds(0)); }

std::filesystem::path ProtocolClient::crash_report_path() const {
  return crash_capture_ ? crash_capture_->report_path() : std::filesystem::path();
}

// Gives an update only when there is news: the first one of the run, an error or a crash. For
// example, a first info event gives init true, a second gives none, and an error after that gives
// init false with errors at 1.
std::optional<Session> ProtocolClient::session_update(Level level, bool crashed) {
  if (!options_.auto_session_tracking || !reporting_on()) return std::nullopt;
  std::lock_guard lock(session_mutex_);
  const bool error = level == Level::error || level == Level::fatal;
  if (!error && !crashed && session_sent_->load()) return std::nullopt;
  if (error) ++session_.errors;
  if (crashed) session_.status = SessionStatus::crashed;
  session_.timestamp_millis = base::now_unix_millis();
  Session update = session_;
  // exchange returns the old value, so just one caller gets init true, even against code that
  // shares the flag without this mutex.
  update.init = !session_sent_->exchange(true);
  return update;
}

// Outcome::queued means only that the transport has the envelope. On a refusal done is called with
// false before this returns; otherwise it goes to the transport.
ProtocolClient::Outcome ProtocolClient::capture(Event event, std::optional<Session> session, SendDone done,
                                                ScopeUse scope) {
  auto refuse = [&] {
    if (done) done(false);
    return Outcome::dropped;
  };
  if (!transport_ || closed_.load()) return refuse();
  if (event.event_id.is_nil()) event.event_id = Uuid::random();
  if (event.timestamp_millis == 0) event.timestamp_millis = base::now_unix_millis();
  if (!event.release) event.release = options_.release;
  if (!event.environment) event.environment = options_.environment;
  if (scope == ScopeUse::all) {
    scope_.apply(event);
  } else {
    // The scope is applied to a scratch event, from which only the tags are taken over;
    // try_emplace lets the event's own tags win.
    Event tags_only;
    scope_.apply(tags_only);
    for (auto& [key, value] : tags_only.tags) event.tags.try_emplace(key, std::move(value));
  }
  if (options_.default_integrations) {
    json::Object contexts = native_contexts();
    // The event's contexts are laid over the native ones, so a context set by the caller replaces
    // the native one with the same key.
    for (const auto& member : event.contexts) contexts.insert_or_assign(member.key, member.value);
    event.contexts = std::move(contexts);
    if (!event.debug_images) event.debug_images = loaded_modules();
  }
  if (options_.attach_stacktrace && !carries_stacktrace(event) && event.threads.empty()) {
    Thread thread;
    thread.id = static_cast<std::uint64_t>(::syscall(SYS_gettid));
    thread.current = true;
    thread.stacktrace = current_stacktrace(kPipelineFrames);
    event.threads.push_back(std::move(thread));
  }
  if (sampled_out(options_.sample_rate)) return refuse();
  if (options_.before_send) {
    auto kept = options_.before_send(std::move(event));
    if (!kept) return refuse();
    event = std::move(*kept);
  }
  Envelope envelope;
  // Read after the hook, which may have replaced the event, so that the header and the payload
  // carry the same id.
  envelope.event_id = event.event_id;
  // A crash report brings its own session; otherwise the level and exceptions that the hook left
  // decide the update.
  if (!session) session = session_update(event.level, unhandled(event));
  envelope.items.push_back({"event", write_event(event)});
  if (session) envelope.items.push_back({"session", write_session(*session)});
  transport_->send(envelope.serialize(dsn_->text, base::now_unix_millis()), std::move(done));
  return Outcome::queued;
}

// The id is fixed here because capture works on its own event and does not hand an id back. It is
// returned even when the event is dropped.
Uuid ProtocolClient::capture_event(Event event) {
  if (event.event_id.is_nil()) event.event_id = Uuid::random();
  const Uuid id = event.event_id;
  capture(std::move(event), std::nullopt, {});
  return id;
}

bool ProtocolClient::flush(std::chrono::milliseconds timeout) {
  return transport_ ? transport_->flush(timeout) : true;
}

void ProtocolClient::close(std::chrono::milliseconds timeout) {
  // Later calls, the destructor's included, do nothing, and a concurrent one waits for the first
  // to finish.
  std::call_once(closed_once_, [&] {
    // The crash thread goes first: it sends through the transport.
    crash_capture_.reset();
    closed_.store(true);
    if (!transport_) return;
    if (options_.auto_session_tracking && reporting_on()) {
      Session end;
      {
        std::lock_guard lock(session_mutex_);
        // A session already marked crashed keeps that status.
        if (session_.status == SessionStatus::ok) session_.status = SessionStatus::exited;
        session_.timestamp_millis = base::now_unix_millis();
        end = session_;
        end.init = !session_sent_->exchange(true);
      }
      Envelope envelope;
      envelope.items.push_back({"session", write_session(end)});
      transport_->send(envelope.serialize(dsn_->text, base::now_unix_millis()));
    }
    transport_->shutdown(timeout);
  });
}

void ProtocolClient::reporting_switched_on() {
  if (!transport_ || closed_.load() || options_.crash_folder.empty()) return;
  // Tested after the checks above, so a call that finds no transport or crash folder does not use
  // up the single pass.
  if (pending_sent_.exchange(true)) return;
  const std::filesystem::path own = crash_report_path();
  for (const auto& path : pending_crash_reports(options_.crash_folder)) {
    if (path == own) continue;
    auto report = read_crash_report(path);
    std::error_code ignored;
    if (!report) {
      std::filesystem::remove(path, ignored);  // not a report of ours
      continue;
    }
    // The callback holds its own copy of the path, as it can run after the loop has moved on. A
    // report that was not delivered stays on disk.
    capture(
        std::move(report->event), std::move(report->session),
        [path](bool delivered) {
          std::error_code ignored_too;
          if (delivered) std::filesystem::remove(path, ignored_too);
        },
        ScopeUse::tags_only);
  }
}

bool ProtocolClient::send_crash_report_now(const std::filesystem::path& path) {
  auto report = read_crash_report(path);
  if (!report) return true;
  // Shared with the callback, which may still set the value after this function has timed out and
  // returned.
  auto delivered = std::make_shared<std::promise<bool>>();
  auto answer = delivered->get_future();
  if (capture(std::move(report->event), std::move(report->session),
              [delivered](bool ok) { delivered->set_value(ok); }) == Outcome::dropped) {
    // Refused (closed) or dropped by the filter: either way it is settled
    // only when the filter dropped it, which the switch decides.
    return !reporting_on();
  }
  if (answer.wait_for(options_.shutdown_timeout) != std::future_status::ready) return false;
  return answer.get();
}

}  // namespace tavro::sentry
