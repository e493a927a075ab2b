// The bodies of the window commands "open_window", "close_window" and
// "hide_main_window", and the deferred creation of a new window.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "records/window_config.h"
#include "shell/app_handle.h"

namespace tavro::window {

// The label of the main window.
inline constexpr std::string_view main_window_label = "main-page";

// "open_window" from the window `caller_label` (the label the shell knows for
// the calling page, never one the page sends): a url that is no page of the
// app (foreign_url_error) is refused before anything else. For a label that
// has a window, applies the native options, gives it the focus unless
// no_activate, and shows it; the first failure is the error. For a new label,
// first checks what its build can refuse, so that no failure is answered as
// success: the label may hold no right the caller lacks (shell::rights_within;
// "open_window refused label=<label>: ..."), the window must fit the toolkit
// (shell::ShellCore::check_window_spec) and its owner must exist ("owner
// window not found: <owner>"). Then it starts a detached thread running
// open_window_deferred_thread and succeeds: the window is built later, on the
// main thread, and a failure there (the toolkit's own) is only logged. Fails
// without scheduling anything when the thread cannot be started. Logs each
// step. Main thread.
std::expected<void, std::string> open_window(shell::AppHandle& app, const records::WindowConfig& config,
                                             std::string_view caller_label);

// "close_window": raises the close request of the window with `label`, as a
// user's close does (its close handler may keep it). No such window is a
// success. The error is the shell's text. Main thread.
std::expected<void, std::string> close_window(shell::AppHandle& app, const std::string& label);

// "hide_main_window": takes "main-page" off the taskbar, then hides it.
// Fails with "main window not found" when it does not exist, else with the
// first failing step's shell text (a failure off the taskbar leaves it
// shown). Main thread.
std::expected<void, std::string> hide_main_window(shell::AppHandle& app);

// The short-lived thread of "open_window": waits 1 ms, then posts
// open_window_on_main_thread with its own copies to the main thread. It owns
// everything it uses, the shell's main-thread handle included, so it may
// outlive the shell: then the post fails and is logged at error level as
// "open_window schedule failed label={} error={}", and no window is built.
void open_window_deferred_thread(records::WindowConfig config, std::shared_ptr<shell::MainThreadHandle> main_thread,
                                 std::string label);

// The main-thread part: builds the window, or, when one with `label` exists
// by now, applies its options, shows it and focuses it (unless
// no_activate), going on past each failure. Failures are logged only.
void open_window_on_main_thread(const records::WindowConfig& config, shell::AppHandle& app,
                                const std::string& label);

}  // namespace tavro::window
