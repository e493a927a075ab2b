// "send_sentry_event": an async task whose blocking work, building and
// capturing the page's event, runs on the blocking pool; the async worker
// does not wait for it, the blocking task sends the reply. None of this
// command's failures is handed to the crash-report client: they go back
// to the page only.
#include <exception>
#include <string>
#include <utility>

#include "bridge/commands.h"
#include "bridge/reply.h"
#include "sentry/client.h"
#include "sentry/front_end_event.h"

namespace tavro::bridge {
namespace {

// The reply of the blocking work. When the work ends without a result (it
// threw, or the pool dropped it before it ran), the page gets the
// "Task join error" text instead of the reply.
class CaptureReply {
 public:
  explicit CaptureReply(LaterReply reply) : reply_(std::move(reply)) {}
  CaptureReply(CaptureReply&& other) noexcept : reply_(other.reply_), answered_(std::exchange(other.answered_, true)) {}
  CaptureReply(const CaptureReply&) = delete;
  ~CaptureReply() {
    if (!answered_) fail("task was cancelled");
  }

  void succeed() {
    answered_ = true;
    reply_.resolve(std::string(json_null));
  }
  void fail(std::string_view how) {
    answered_ = true;
    reply_.reject(sentry::SentryClientError{sentry::SentryClientError::Kind::ApiError,
                                            "Task join error: " + std::string(how)}
                      .display());
  }

 private:
  LaterReply reply_;
  bool answered_ = false;
};

}  // namespace

void send_sentry_event(Call& call) {
  auto runtime = call.state<sentry::SentryRuntime>("sentryRuntime");
  if (!runtime) return call.reject(runtime.error());
  auto event_json = call.value<std::string>("eventJson");
  if (!event_json) return call.reject(event_json.error());
  auto event = sentry::parse_sentry_event(*event_json);
  if (!event) {
    return call.reject(
        sentry::SentryClientError{sentry::SentryClientError::Kind::JsonSerialization, event.error()}.display());
  }
  const sentry::SentryRuntime& sentry = runtime->get();
  auto parts = sentry::prepare_front_end_event(std::move(*event), sentry.config.environment);
  // The work owns what it uses: the client and the parts, moved in.
  auto work = [client = sentry.client, parts = std::move(parts), reply = CaptureReply(call.reply_later())]() mutable {
    try {
      sentry::send_sentry_event_capture(*client, std::move(parts));
    } catch (const std::exception& e) {
      return reply.fail(std::string("task panicked: ") + e.what());
    } catch (...) {
      return reply.fail("task panicked");
    }
    reply.succeed();
  };
  call.app().pools().spawn_blocking(
      [shared = std::make_shared<decltype(work)>(std::move(work))] { (*shared)(); });
}

}  // namespace tavro::bridge
