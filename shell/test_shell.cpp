/*
 * Runs the shell's work on the thread that built it, with records in place of a toolkit. invoke()
 * queues a page call together with its responder, pump() takes it from the queue and dispatches
 * it, and the reply comes back through a future. Window operations change a record's fields and
 * append to its list of operations. mutex_ guards the queue, the kept messages and the clean-up
 * count; the window map has no lock and relies on the main-thread check.
 */
#include "shell/test_shell.h"

#include <utility>

namespace shell {
namespace {

// Answers the future on the first respond(); a responder dropped unanswered
// rejects, as the real transport does.
class PromiseResponder : public Responder {
 public:
  explicit PromiseResponder(std::promise<Reply> p) : promise_(std::move(p)) {}
  // exchange() returns the old flag, so whichever of respond() and the destructor comes first sets
  // the promise. A second set_value() would throw.
  ~PromiseResponder() override {
    if (!answered_.exchange(true)) promise_.set_value(Reply::error("command dropped without a reply"));
  }
  void respond(Reply reply) override {
    if (!answered_.exchange(true)) promise_.set_value(std::move(reply));
  }

 private:
  std::promise<Reply> promise_;
  std::atomic<bool> answered_{false};
};

}  // namespace

// The default of where is taken at the call site, so an abort names the operation, such as show(),
// and not check(). Operations return on failure before they touch a field, which keeps failed ones
// out of the operations list.
std::expected<void, std::string> TestWindow::check(std::source_location where) const {
  shell_.require_main_thread(where);
  if (!fail_with.empty()) return std::unexpected(fail_with);
  return {};
}

bool TestWindow::is_visible() const {
  shell_.require_main_thread();
  return visible_;
}

std::expected<void, std::string> TestWindow::show() {
  if (auto r = check(); !r) return r;
  visible_ = true;
  operations.push_back("show");
  return {};
}
std::expected<void, std::string> TestWindow::hide() {
  if (auto r = check(); !r) return r;
  visible_ = false;
  operations.push_back("hide");
  return {};
}
std::expected<void, std::string> TestWindow::set_focus() {
  if (auto r = check(); !r) return r;
  focused = true;
  operations.push_back("focus");
  return {};
}
std::expected<void, std::string> TestWindow::unminimize() {
  if (auto r = check(); !r) return r;
  operations.push_back("unminimize");
  return {};
}
std::expected<void, std::string> TestWindow::set_decorations(bool on) {
  if (auto r = check(); !r) return r;
  spec_.decorations = on;
  operations.push_back(on ? "decorations_on" : "decorations_off");
  return {};
}
std::expected<void, std::string> TestWindow::set_skip_taskbar(bool skip) {
  if (auto r = check(); !r) return r;
  spec_.skip_taskbar = skip;
  operations.push_back(skip ? "skip_taskbar" : "taskbar");
  return {};
}
// The handler runs inside this call and may set prevent_close, which is read right after. A vetoed
// close still returns success and is listed as an operation; closed and the visibility tell the
// outcome.
std::expected<void, std::string> TestWindow::close() {
  if (auto r = check(); !r) return r;
  operations.push_back("close");
  WindowEvent event{WindowEventKind::CloseRequested, spec_.label};
  if (on_event_) on_event_(event);
  if (!event.prevent_close) {
    closed = true;
    visible_ = false;
  }
  return {};
}
std::expected<void, std::string> TestWindow::set_no_activate(bool on) {
  if (auto r = check(); !r) return r;
  no_activate = on;
  operations.push_back(on ? "no_activate" : "activate");
  return {};
}
std::expected<void, std::string> TestWindow::set_tool_window(bool on) {
  if (auto r = check(); !r) return r;
  tool_window = on;
  operations.push_back(on ? "tool_window" : "normal_window");
  return {};
}
std::expected<void, std::string> TestWindow::set_owner(Window& owner_window) {
  if (auto r = check(); !r) return r;
  if (&owner_window == this) return std::unexpected("a window cannot own itself");
  owner = owner_window.label();
  operations.push_back("owner");
  return {};
}
// raise(false) leaves always_on_top as it was: after raise(true) and then raise(false) it is still
// true.
std::expected<void, std::string> TestWindow::raise(bool topmost) {
  if (auto r = check(); !r) return r;
  if (topmost) spec_.always_on_top = true;
  operations.push_back(topmost ? "raise_topmost" : "raise");
  return {};
}
std::expected<void, std::string> TestWindow::show_inactive() {
  if (auto r = check(); !r) return r;
  visible_ = true;
  operations.push_back("show_inactive");
  return {};
}

// The event goes out while the shell can still find the window. on_destroy_ comes last because it
// moves this window from windows_ to destroyed_; the object lives on, so the running callback
// stays valid.
std::expected<void, std::string> TestWindow::destroy() {
  if (auto r = check(); !r) return r;
  operations.push_back("destroy");
  destroyed = true;
  visible_ = false;
  WindowEvent event{WindowEventKind::Destroyed, spec_.label};
  if (on_event_) on_event_(event);
  if (on_destroy_) on_destroy_();
  return {};
}

// The inherited constructor is protected, so std::make_unique could not call it. When a service
// fails, the unique_ptr destroys the shell, which runs the teardown.
std::expected<std::unique_ptr<TestShell>, std::string> TestShell::build(Builder&& builder, Context context,
                                                                       ShellPaths paths) {
  std::unique_ptr<TestShell> shell(new TestShell(std::move(builder), std::move(context), std::move(paths)));
  if (auto r = shell->start_services_before_display(); !r) return std::unexpected(r.error().display());
  if (auto r = shell->init_services(); !r) return std::unexpected(r.error().display());
  return shell;
}

// Has to happen here: teardown() calls the virtual release_toolkit(), which needs this class's
// members, and those are gone once ~ShellCore runs.
TestShell::~TestShell() { teardown(); }

void TestShell::release_toolkit() {
  if (on_toolkit_release_) on_toolkit_release_();
  trays_.clear();
  windows_.clear();
  destroyed_.clear();
}

// Nothing is handled until the main thread pumps. The shared_ptr around the responder keeps the
// invocation copyable, which std::function demands, and lets a handler hold on to the responder
// and answer later.
std::future<Reply> TestShell::invoke(std::string command, Payload payload, std::string label) {
  std::promise<Reply> promise;
  auto future = promise.get_future();
  Invocation inv{std::move(command), std::move(payload), std::move(label),
                 std::make_shared<PromiseResponder>(std::move(promise))};
  run_on_main_thread([this, inv = std::move(inv)]() mutable { dispatch(std::move(inv)); });
  return future;
}

// Blocking on the future would hang, since this thread is the one that has to run the queued call;
// wait_for(0s) just polls it.
std::string TestShell::answer(std::string command, Payload payload, std::string label) {
  using namespace std::chrono_literals;
  auto future = invoke(std::move(command), std::move(payload), std::move(label));
  if (!pump_until([&] { return future.wait_for(0s) == std::future_status::ready; }, 60s)) return "no answer";
  Reply r = future.get();
  return (r.ok ? "ok " : "error ") + r.json;
}

// Service "fs" with operation "read_file" adds a grant under "plugin:fs|read_file". build() takes
// the context by value, so grants have to be added before it.
void TestShell::grant(Context& context, std::string_view service, std::initializer_list<std::string_view> operations,
                      std::string label) {
  for (auto op : operations)
    context.acl.allowed["plugin:" + std::string(service) + "|" + std::string(op)].push_back(
        Grant{PageOrigin::Local, {label}, {}, {}});
}

// Tasks run in posting order, including those that a running task posts, until the queue is empty.
void TestShell::pump() {
  require_main_thread();
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // Run without the lock: a task may post or emit, and taking the same std::mutex again on this
    // thread could deadlock.
    task();
  }
}

bool TestShell::pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  // `done` may turn true on another thread without anything being posted
  // (a reply from a pool thread), so it is looked at again every few ms.
  constexpr auto recheck = std::chrono::milliseconds(2);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    pump();
    if (done()) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    std::unique_lock lock(mutex_);
    // The predicate is tested under the lock, so work posted since pump() is not slept through.
    // With 1 ms left to the deadline the wait ends after 1 ms, not 2.
    posted_.wait_until(lock, std::min(deadline, now + recheck), [&] { return !queue_.empty(); });
  }
}

std::vector<EmittedEvent> TestShell::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

Window* TestShell::get_window(std::string_view label) {
  require_main_thread();
  return test_window(label);
}

TestWindow* TestShell::test_window(std::string_view label) {
  require_main_thread();
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

void TestShell::emit(std::string_view event, std::string payload_json) {
  std::lock_guard lock(mutex_);
  events_.push_back({"", std::string(event), std::move(payload_json)});
}

void TestShell::emit_to(std::string_view label, std::string_view event, std::string payload_json) {
  std::lock_guard lock(mutex_);
  events_.push_back({std::string(label), std::string(event), std::move(payload_json)});
}

void TestShell::send_to_channel(std::string_view label, std::uint32_t channel, std::string payload_json) {
  std::lock_guard lock(mutex_);
  channel_messages_.push_back({std::string(label), channel, std::move(payload_json)});
}

std::vector<ChannelMessage> TestShell::channel_messages() const {
  std::lock_guard lock(mutex_);
  return channel_messages_;
}

// The lock is released before the hooks run, as a hook may call methods that take it. Two calls
// count 2, but the hooks run once.
void TestShell::clean_up_before_exit() {
  {
    std::lock_guard lock(mutex_);
    ++clean_ups_;
  }
  run_exit_hooks(ProcessEnd{0, {}});
}

int TestShell::clean_ups() const {
  std::lock_guard lock(mutex_);
  return clean_ups_;
}

void TestShell::run_on_main_thread(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  posted_.notify_all();
}

// Sorted by label, as the map is, not in order of creation.
std::vector<std::string> TestShell::window_labels() const {
  require_main_thread();
  std::vector<std::string> labels;
  for (const auto& [label, _] : windows_) labels.push_back(label);
  return labels;
}

std::expected<Window*, std::string> TestShell::create_window(const WindowSpec& spec) {
  require_main_thread();
  if (auto fits = check_window_spec(spec); !fits) return std::unexpected(fits.error());
  if (!create_error_.empty()) return std::unexpected(create_error_);
  if (windows_.contains(spec.label))
    return std::unexpected("a window with label `" + spec.label + "` already exists");
  auto window = std::make_unique<TestWindow>(spec, *this);
  window->on_event_ = [this](WindowEvent& e) { window_event(e); };
  // The window is kept in destroyed_ because this callback belongs to it; erasing it outright
  // would free the callback while it runs.
  window->on_destroy_ = [this, label = spec.label] {
    auto it = windows_.find(label);
    if (it == windows_.end()) return;
    destroyed_.push_back(std::move(it->second));
    windows_.erase(it);
  };
  auto* raw = window.get();
  windows_.emplace(spec.label, std::move(window));
  return raw;
}

std::expected<void, std::string> TestShell::add_tray(tavro::platform::TraySpec spec) {
  require_main_thread();
  if (auto fits = check_tray_spec(spec); !fits) return std::unexpected(fits.error());
  // exchange() clears the error, so it fails one add_tray(), unlike create_error_, which stays
  // until it is replaced.
  if (!tray_error_.empty()) return std::unexpected(std::exchange(tray_error_, {}));
  if (tray(spec.id)) return std::unexpected("a tray icon with id `" + spec.id + "` already exists");
  trays_.push_back(std::make_unique<tavro::platform::testing::FakeTray>(std::move(spec)));
  return {};
}

tavro::platform::testing::FakeTray* TestShell::tray(std::string_view id) {
  for (auto& t : trays_)
    if (t->id() == id) return t.get();
  return nullptr;
}

// The event and web_view_gone() come before the erase, so a handler can still find the window. The
// erase frees it, and pointers to it must not be used afterwards.
void TestShell::destroy_window(std::string_view label) {
  require_main_thread();
  WindowEvent event{WindowEventKind::Destroyed, std::string(label)};
  window_event(event);
  web_view_gone(label);
  if (auto it = windows_.find(label); it != windows_.end()) windows_.erase(it);
}

void TestShell::exit(int code) {
  {
    std::lock_guard lock(mutex_);
    // The first code is kept: exit(3) and then exit(0) leaves 3.
    if (!exit_code_) exit_code_ = code;
  }
  // The process goes on in tests; the hooks run as before a real exit.
  run_exit_hooks(ProcessEnd{code, {}});
}

}  // namespace shell
