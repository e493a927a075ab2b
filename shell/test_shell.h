// TestShell: the shell without GTK, for tests. Windows are records, events
// are kept in a list, and the main thread is the thread that built the shell:
// posted work waits in a queue until that thread calls pump(). Window
// operations, window look-ups and pump() check the thread as GtkShell does.
#pragma once

#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "platform/testing/fake_tray.h"
#include "shell/shell_core.h"

namespace shell {

struct ChannelMessage {
  std::string label;
  std::uint32_t channel = 0;
  std::string payload_json;
};

struct EmittedEvent {
  std::string target_label;  // empty: every window
  std::string event;
  std::string payload_json;
};

class TestWindow : public Window {
 public:
  TestWindow(WindowSpec spec, const ShellCore& shell) : spec_(std::move(spec)), visible_(spec_.visible), shell_(shell) {}
  const std::string& label() const override { return spec_.label; }
  std::expected<void, std::string> show() override;
  std::expected<void, std::string> hide() override;
  std::expected<void, std::string> set_focus() override;
  std::expected<void, std::string> unminimize() override;
  std::expected<void, std::string> set_decorations(bool on) override;
  std::expected<void, std::string> set_skip_taskbar(bool skip) override;
  std::expected<void, std::string> close() override;
  std::expected<void, std::string> set_no_activate(bool on) override;
  std::expected<void, std::string> set_tool_window(bool on) override;
  std::expected<void, std::string> set_owner(Window& owner) override;
  std::expected<void, std::string> raise(bool topmost) override;
  std::expected<void, std::string> show_inactive() override;
  std::expected<void, std::string> destroy() override;
  bool is_visible() const override;

  const WindowSpec& spec() const { return spec_; }
  bool focused = false;
  bool closed = false;
  bool destroyed = false;
  bool no_activate = false;
  bool tool_window = false;
  std::string owner;  // the owner's label
  // The operations that succeeded, in order: "show", "show_inactive",
  // "hide", "focus", "raise", "raise_topmost", ...
  std::vector<std::string> operations;
  // Makes every later window operation fail with this text.
  std::string fail_with;

 private:
  friend class TestShell;
  // The first step of every operation: the main-thread check, then fail_with.
  std::expected<void, std::string> check(std::source_location where = std::source_location::current()) const;

  WindowSpec spec_;
  bool visible_;
  const ShellCore& shell_;
  std::function<void(WindowEvent&)> on_event_;
  std::function<void()> on_destroy_;
};

class TestShell : public ShellCore {
 public:
  // Builds the shell as GtkShell::build does: services start in order. The
  // calling thread becomes the main thread. ready() is not run; call start().
  static std::expected<std::unique_ptr<TestShell>, std::string> build(Builder&& builder, Context context,
                                                                     ShellPaths paths);
  ~TestShell() override;

  // The ready step: declared windows, then the setup hook.
  std::expected<void, std::string> start() { return ready(); }

  // A page's command call from the window `label`; the future holds the reply.
  std::future<Reply> invoke(std::string command, Payload payload, std::string label = "main-page");
  // The same call, pumped until answered (60 s at most, room for a heavy
  // call on a loaded machine): "ok <json>" or
  // "error <json>", or "no answer".
  std::string answer(std::string command, Payload payload, std::string label = "main-page");

  // Grants the pages of `label` the service's operations in `context`.
  static void grant(Context& context, std::string_view service, std::initializer_list<std::string_view> operations,
                    std::string label = "main-page");

  // Runs posted main-thread work until `done` holds or `timeout` passes;
  // `done` is also looked at every few ms while nothing is posted.
  bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);
  void pump();

  std::vector<EmittedEvent> events() const;
  // The channel messages in the order sent.
  std::vector<ChannelMessage> channel_messages() const;
  // How often clean_up_before_exit ran.
  int clean_ups() const;
  std::optional<int> exit_code() const { return exit_code_; }
  TestWindow* test_window(std::string_view label);
  // Destroys the window `label` as the toolkit would: the Destroyed event,
  // then its web view's resources go.
  void destroy_window(std::string_view label);
  // Makes every later create_window fail with `error` (empty: succeed again).
  void fail_window_creation(std::string error) { create_error_ = std::move(error); }
  // The tray icon `id` that add_tray put up, or nullptr.
  tavro::platform::testing::FakeTray* tray(std::string_view id);
  // Makes the next add_tray fail with `error`.
  void fail_tray(std::string error) { tray_error_ = std::move(error); }
  // Hands `event` to the window-event handler as the toolkit would.
  void window_event_for_test(WindowEvent& event) { window_event(event); }
  // Called when the teardown releases the windows, after the pools stopped.
  void on_toolkit_release(std::function<void()> observer) { on_toolkit_release_ = std::move(observer); }

  // AppHandle
  void emit(std::string_view event, std::string payload_json) override;
  void emit_to(std::string_view label, std::string_view event, std::string payload_json) override;
  void send_to_channel(std::string_view label, std::uint32_t channel, std::string payload_json) override;
  // Counts, then runs the exit hooks; the process goes on.
  void clean_up_before_exit() override;
  void run_on_main_thread(std::function<void()> task) override;
  Window* get_window(std::string_view label) override;
  std::vector<std::string> window_labels() const override;
  std::expected<Window*, std::string> create_window(const WindowSpec& spec) override;
  std::expected<void, std::string> add_tray(tavro::platform::TraySpec spec) override;
  void exit(int code) override;

 private:
  using ShellCore::ShellCore;
  void release_toolkit() override;
  mutable std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> queue_;
  std::vector<EmittedEvent> events_;
  std::vector<ChannelMessage> channel_messages_;
  int clean_ups_ = 0;
  std::map<std::string, std::unique_ptr<TestWindow>, std::less<>> windows_;
  // Destroyed windows stay here, so that a test's reference stays good.
  std::vector<std::unique_ptr<TestWindow>> destroyed_;
  std::vector<std::unique_ptr<tavro::platform::testing::FakeTray>> trays_;
  std::string tray_error_;
  std::optional<int> exit_code_;
  std::string create_error_;
  std::function<void()> on_toolkit_release_;
};

}  // namespace shell
