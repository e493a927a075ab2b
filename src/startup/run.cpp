#include "startup/run.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app-config/context.h"
#include "base/clock.h"
#include "base/fatal.h"
#include "bindings/vantor_sys/dll_search_path.h"
#include "bridge/dispatch.h"
#include "platform/exe_dir.h"
#include "platform/installer_launcher.h"
#include "platform/scheme_handler.h"
#include "platform/single_instance.h"
#include "platform/x11_key_grabber.h"
#include "startup/managed_state.h"
#include "startup/services.h"
#include "startup/setup.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/page_heap_collection.h"
#include "shell/services/dialog.h"

namespace tavro::startup {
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
  if (rc != 0) base::fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  pthread_join(thread, nullptr);
  if (!job.result) {
    std::fputs("the generated Karvo `Context` panicked during creation\n", stderr);
    std::fflush(stderr);
    ::_exit(base::kFatalExitStatus);  // nothing is released on this path
  }
  return std::move(*job.result);
}

// The real faces: the desktop entry in the user's folders, the socket in
// the runtime folder, the X11 key grab.
ServicePlatform real_service_platform(const std::filesystem::path& exe_dir, std::vector<std::string> args) {
  ServicePlatform faces;
  // The handler entry starts this very executable; without its path (which
  // start-up has just read) the folder's "tavro-desktop" stands in.
  const std::filesystem::path program = platform::current_exe_path().value_or(exe_dir / "tavro-desktop");
  faces.scheme_registrar = [program](const shell::Context& context) {
    return platform::make_desktop_entry_registrar(
        platform::user_desktop_entry_files(context.identifier, context.product_name, program));
  };
  faces.single_instance = [](const shell::Context& context) {
    return platform::unix_socket_single_instance(platform::single_instance_dir(context.identifier));
  };
  faces.key_grabber = platform::make_x11_key_grabber;
  faces.secret_store = shell::services::make_keyring_secret_store;
  faces.launch = platform::this_process_handover();
  faces.dialogs = shell::make_dialog_service;
  faces.process = updater::ProcessRecord{std::move(args), platform::current_exe_path()};
  faces.installer_launcher = platform::make_installer_launcher(platform::installer_runner_from_environment());
  return faces;
}

}  // namespace

void run(int argc, char** argv) {
  // Before any thread starts: it sets the environment the web processes
  // inherit.
  shell::gtk::collect_page_heaps_whole();

  // The executable's folder: the base of "plugins", "runtime-models" and "logs".
  auto exe_dir = platform::current_exe_dir();
  if (!exe_dir) base::fatal(exe_dir.error());

  // The crash-report client first, so that it sees every later failure.
  auto sentry = sentry::sentry_runtime_init(sentry::sentry_runtime_config());
  if (!sentry) base::fatal("error while initializing sentry runtime: " + sentry.error().debug());

  // Engine folders join the library search path before any engine loads.
  vantor_sys::dll_search_path_setup(*exe_dir);

  // Services, handlers, managed state and the command handler, all before
  // the shell exists, so that the first command finds its state.
  shell::Builder builder;
  // The command line as the program got it, before the toolkit takes its
  // own options out.
  register_services(builder, real_service_platform(*exe_dir, std::vector<std::string>(argv, argv + argc)));
  builder.on_window_event(on_window_event);
  builder.setup(setup_app);
  register_managed_state(builder, std::move(*sentry), *exe_dir, base::now_unix_millis());
  builder.invoke_handler(bridge::dispatch_command);
  // Held here too, so that a fatal error below is captured, and the client
  // flushed as the unwinding releases it.
  const auto reporting = builder.state()->try_get<sentry::SentryRuntime>();

  std::unique_ptr<shell::GtkShell> window_shell;
  try {
    shell::Context context = build_context(app_config::embedded_asset_table());
    auto paths = shell::ShellPaths::for_identifier(context.identifier);
    paths.resource_dir = *exe_dir;
    auto shell = shell::GtkShell::build(std::move(builder), std::move(context), std::move(paths), argc, argv);
    if (!shell) base::fatal("error while building karvo application: " + shell.error().debug());
    window_shell = std::move(*shell);
  } catch (const base::FatalError& e) {
    sentry::sentry_capture_fatal_error(*reporting, e.message);
    throw;
  }

  // The process ends inside the event loop.
  window_shell->run();
}

}  // namespace tavro::startup
