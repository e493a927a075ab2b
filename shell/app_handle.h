// AppHandle: the one interface through which application code reaches the
// window shell: windows by label, events to pages, the main thread, the
// managed state, the worker pools and exit. GtkShell implements it over
// WebKitGTK; TestShell implements it without a display for tests.
//
// Threads: emit*, run_on_main_thread, state(), pools(), exit() and
// main_thread_handle() may be called from any thread and never block.
// Everything about windows runs on the main thread only, and the shells check
// it: a call on another thread aborts the process with the method's name.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tray.h"
#include "shell/fs_scope.h"
#include "shell/invocation.h"
#include "shell/pools.h"
#include "shell/state_registry.h"
#include "shell/window.h"

namespace shell {

struct Context;
struct PathVariables;

class AppHandle;
class Service;

// The way to the main thread for a thread that may outlive the shell (a
// detached thread): it owns this handle, never a reference to the shell.
//
// Guaranteed: while the shell lives, post() queues the task for the main
// thread as run_on_main_thread does; once the shell's teardown has begun it
// fails with "the event loop has ended" and the task never runs.
// Thread rule: post() may be called from any thread and never blocks on the
// main thread.
class MainThreadHandle {
 public:
  std::expected<void, std::string> post(std::function<void(AppHandle&)> task);

 private:
  friend class ShellCore;
  std::mutex mutex_;
  AppHandle* app_ = nullptr;  // cleared by the shell's teardown
};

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
  // Sends `payload_json` (a JSON text) to the page channel `channel` that a
  // page of window `label` made and passed to a command. Posts to the main
  // loop and returns; the messages sent from one thread reach the page's
  // callback in the order sent. A window that is gone, or a channel its
  // page dropped, takes nothing.
  virtual void send_to_channel(std::string_view label, std::uint32_t channel, std::string payload_json) = 0;

  virtual void run_on_main_thread(std::function<void()> task) = 0;
  virtual bool on_main_thread() const = 0;
  // A handle that outlives the shell, for threads of their own.
  virtual std::shared_ptr<MainThreadHandle> main_thread_handle() = 0;

  // Main thread only. The window with `label`, or nullptr.
  virtual Window* get_window(std::string_view label) = 0;
  virtual std::vector<std::string> window_labels() const = 0;
  // Main thread only. Fails when the spec does not fit the toolkit
  // (ShellCore::check_window_spec), the label is taken or the toolkit fails.
  virtual std::expected<Window*, std::string> create_window(const WindowSpec& spec) = 0;

  // Main thread only. Puts a tray icon in the notification area for the
  // rest of the process (the exit clean-up removes it). Fails when a text
  // is past the bound of shell/window_text.h (ShellCore::check_tray_spec),
  // with the toolkit's text, or when the id is taken.
  virtual std::expected<void, std::string> add_tray(tavro::platform::TraySpec spec) = 0;

  // The files the pages may reach through the file-system service: its
  // configured scope and the paths the user handed over (dropped files,
  // paths picked in a dialog). Any thread.
  virtual FsScope& fs_scope() = 0;
  // The files the pages may load by their asset URL: the configured asset
  // scope and, read only, the files the user handed over the same way.
  // Any thread.
  virtual FsScope& asset_scope() = 0;

  // The registered service with `name` ("deep-link", "global-shortcut"), or
  // nullptr. Services live as long as the shell.
  virtual Service* service(std::string_view name) = 0;

  // The shell's clean-up before the process ends, for a caller that ends
  // the process itself (an update installer's start): the tray icons are
  // removed, the exit hooks run (the crash-report client's flush among
  // them), the logs and standard streams are flushed. The event loop goes
  // on. Blocks until done; off the main thread it waits for the main loop
  // at most a few seconds. Any thread.
  virtual void clean_up_before_exit() = 0;

  // Ends the event loop and the process with `code`, after the shell's own
  // clean-up (tray removed, windows hidden) and the exit hooks (the crash-
  // report client's flush among them). Managed state is not released.
  virtual void exit(int code) = 0;

  // The application's data folder ($XDG_DATA_HOME/<identifier>) and log folder.
  virtual std::filesystem::path app_data_dir() const = 0;
  virtual std::filesystem::path app_log_dir() const = 0;

  // The folders the scopes' path variables and the pages' base-folder names
  // stand for. Any thread.
  virtual PathVariables path_variables() const = 0;
};

}  // namespace shell
