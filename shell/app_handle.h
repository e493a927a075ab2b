// AppHandle: the one interface through which application code reaches the
// window shell: windows by label, events to pages, the main thread, the
// managed state, the worker pools and exit. GtkShell implements it over
// WebKitGTK; TestShell implements it without a display for tests.
//
// Threads: emit*, run_on_main_thread, state(), pools() and exit() may be
// called from any thread and never block. Everything about windows runs on
// the main thread only.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/invocation.h"
#include "shell/pools.h"
#include "shell/state_registry.h"
#include "shell/window.h"

namespace shell {

struct Context;

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  virtual StateRegistry& state() = 0;
  virtual Pools& pools() = 0;
  virtual const Context& context() const = 0;

  // Sends `event` with `payload_json` (a JSON text) to every page. Posts to
  // the main loop and returns; delivery order per calling thread is kept.
  virtual void emit(std::string_view event, std::string payload_json) = 0;
  // The same, to the window with `label` only.
  virtual void emit_to(std::string_view label, std::string_view event, std::string payload_json) = 0;

  virtual void run_on_main_thread(std::function<void()> task) = 0;
  virtual bool on_main_thread() const = 0;

  // Main thread only. The window with `label`, or nullptr.
  virtual Window* get_window(std::string_view label) = 0;
  virtual std::vector<std::string> window_labels() const = 0;
  // Main thread only. Fails when the label is taken or the toolkit fails.
  virtual std::expected<Window*, std::string> create_window(const WindowSpec& spec) = 0;

  // Ends the event loop and the process with `code`, after the shell's own
  // clean-up (tray removed, windows hidden). Managed state is not released.
  virtual void exit(int code) = 0;

  // The application's data folder ($XDG_DATA_HOME/<identifier>) and log folder.
  virtual std::filesystem::path app_data_dir() const = 0;
  virtual std::filesystem::path app_log_dir() const = 0;
  // The application's resource folder (the read-only files installed with
  // it), or why it is not known.
  virtual std::expected<std::filesystem::path, std::string> app_resource_dir() const = 0;
};

}  // namespace shell
