// "start_google_oauth_loopback": an async task that answers as soon as the
// listener is bound; the listener's own task goes on without it.
#include "bridge/commands.h"
#include "records/replies.h"
#include "sentry/client.h"
#include "sign_in/oauth_loopback.h"

namespace tavro::bridge {

void start_google_oauth_loopback(Call& call) {
  auto runtime = call.state<sentry::SentryRuntime>("sentryRuntime");
  if (!runtime) return call.reject(runtime.error());
  auto started = sentry::report_command_result(runtime->get(), call.command(),
                                               sign_in::start_google_oauth_loopback(call.app()));
  if (!started) return call.reject(started.error());
  call.resolve(records::write_google_oauth_loopback_start(std::move(*started)));
}

}  // namespace tavro::bridge
