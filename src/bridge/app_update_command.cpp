// "check_app_update": an async command whose check runs on the blocking
// pool, where the network waits of its requests hold no async worker; the
// reply goes from there. Every failure after the arguments is handed to the
// crash-report client before the reply.
#include <memory>
#include <utility>

#include "app_update/check_app_update.h"
#include "bridge/async_task.h"
#include "bridge/commands.h"
#include "records/service_inputs.h"
#include "sentry/client.h"
#include "shell/app_handle.h"
#include "updater/state.h"

namespace tavro::bridge {

void check_app_update(Call& call) {
  auto input = call.input("input", records::read_check_app_update_input);
  if (!input) return call.reject(input.error());
  auto sentry = call.shared_state<sentry::SentryRuntime>("sentryRuntime");
  if (!sentry) return call.reject(sentry.error());
  // The updater's own state, which its service registers at start-up; not
  // an argument of the page's.
  auto state = call.shared_state<updater::UpdaterState>("updaterState");
  if (!state) return call.reject(state.error());
  call.app().pools().spawn_blocking([state = std::move(*state), resources = call.resources(), input = std::move(*input),
                                     sentry = std::move(*sentry), reply = call.reply_later(),
                                     command = call.command()] {
    run_async_command_part(command, [&] {
      auto result =
          sentry::report_command_result(*sentry, command, app_update::check_app_update(*state, *resources, input));
      if (!result) return reply.reject(result.error());
      reply.resolve(std::move(*result));
    });
  });
}

}  // namespace tavro::bridge
