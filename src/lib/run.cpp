#include "lib/run.h"

#include <gtk/gtk.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>

#include "app-config/context.h"
#include "bindings/vantor_sys/dll_search_path.h"
#include "bindings/vantor_sys/exe_dir.h"
#include "bridge/dispatch.h"
#include "lib/clock.h"
#include "lib/fatal.h"
#include "lib/managed_state.h"
#include "lib/services.h"
#include "lib/setup.h"
#include "shell/gtk/gtk_shell.h"

namespace tavro {
namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;
// Linux thread names hold 15 bytes.
constexpr const char* kContextThreadName = "generated karvo";

struct ContextJob {
  shell::EmbeddedAssetTable assets;
  std::optional<shell::Context> result;
};

void* context_thread(void* raw) {
  auto* job = static_cast<ContextJob*>(raw);
  pthread_setname_np(pthread_self(), kContextThreadName);
  try {
    job->result = app_config::run_generated_context(job->assets);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "thread '%s' panicked:\n%s\n", kContextThreadName, e.what());
  } catch (...) {
    std::fprintf(stderr, "thread '%s' panicked\n", kContextThreadName);
  }
  return nullptr;
}

// Builds the application context on a thread of its own with an 8 MiB stack
// and waits for it.
shell::Context build_context(shell::EmbeddedAssetTable assets) {
  ContextJob job{assets, std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, context_thread, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  pthread_join(thread, nullptr);
  if (!job.result) {
    std::fputs("the generated Karvo `Context` panicked during creation\n", stderr);
    std::fflush(stderr);
    ::_exit(kFatalExitStatus);  // nothing is released on this path
  }
  return std::move(*job.result);
}

shell::GtkShellOptions shell_options(int argc, char** argv) {
  shell::GtkShellOptions options;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--automation") == 0) options.automation = true;
  return options;
}

}  // namespace

void run(int argc, char** argv) {
  // 1. The executable's folder.
  auto exe_dir = vantor_sys::current_exe_dir();
  if (!exe_dir) fatal(exe_dir.error());

  // 2. The crash-report client.
  auto sentry = sentry::sentry_runtime_init(sentry::sentry_runtime_config());
  if (!sentry) fatal("error while initializing sentry runtime: " + sentry.error().debug());

  // 3. Engine folders join the library search path before any engine loads.
  vantor_sys::dll_search_path_setup(*exe_dir);

  // 4-7. Services, handlers, managed state, the command handler.
  shell::Builder builder;
  register_services(builder);
  builder.on_window_event(on_window_event);
  builder.setup(setup_app);
  register_managed_state(builder, std::move(*sentry), *exe_dir, now_unix_millis());
  builder.invoke_handler(bridge::dispatch_command);

  // 8. The application context.
  shell::Context context = build_context(app_config::embedded_asset_table());

  // 9. The window shell.
  const shell::GtkShellOptions options = shell_options(argc, argv);
  if (!gtk_init_check(&argc, &argv)) fatal("error while building karvo application: Gtk(\"cannot open display\")");
  auto paths = shell::ShellPaths::for_identifier(context.identifier);
  auto shell = shell::GtkShell::build(std::move(builder), std::move(context), std::move(paths), options);
  if (!shell) fatal("error while building karvo application: " + shell.error());

  // 10. The event loop; the process ends inside it.
  (*shell)->run();
}

}  // namespace tavro
