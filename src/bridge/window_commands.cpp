// "exit_app", "open_window", "close_window" and "hide_main_window": handled
// inside the dispatcher, on the main thread.
#include "bridge/commands.h"
#include "bridge/reply.h"
#include "records/window_config.h"
#include "sentry/client.h"
#include "window/manager.h"

namespace tavro::bridge {

void exit_app(Call& call) {
  // The shell ends the process inside exit(), so the page gets its reply
  // first, while it can still be delivered.
  call.resolve(std::string(json_null));
  call.app().exit(0);
}

void open_window(Call& call) {
  auto config = call.input("config", records::read_window_config);
  if (!config) return call.reject(config.error());
  auto runtime = call.state<sentry::SentryRuntime>("sentryRuntime");
  if (!runtime) return call.reject(runtime.error());
  call.finish(sentry::report_command_result(*runtime, "open_window", window::open_window(call.app(), *config, call.window_label())));
}

void close_window(Call& call) {
  auto label = call.value<std::string>("label");
  if (!label) return call.reject(label.error());
  auto runtime = call.state<sentry::SentryRuntime>("sentryRuntime");
  if (!runtime) return call.reject(runtime.error());
  call.finish(sentry::report_command_result(*runtime, "close_window", window::close_window(call.app(), *label)));
}

void hide_main_window(Call& call) {
  auto runtime = call.state<sentry::SentryRuntime>("sentryRuntime");
  if (!runtime) return call.reject(runtime.error());
  call.finish(sentry::report_command_result(*runtime, "hide_main_window", window::hide_main_window(call.app())));
}

}  // namespace tavro::bridge
