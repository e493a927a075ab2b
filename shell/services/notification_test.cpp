// The notification service against a notification daemon of our own on the
// private session bus (scripts/with-services.sh starts one bus per run).
#include "shell/services/notification.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "shell/test_shell.h"

namespace shell {
namespace {

using namespace std::chrono_literals;

// GDBus checks incoming calls against this description before on_call() sees them, so the argument
// types of Notify must agree with the format string that unpacks them there, and the replies with
// the "out" types.
constexpr const char* kInterface = R"(<node><interface name="org.freedesktop.Notifications">
  <method name="Notify"><arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/></method>
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <method name="GetServerInformation"><arg type="s" direction="out"/><arg type="s" direction="out"/>
    <arg type="s" direction="out"/><arg type="s" direction="out"/></method>
  <method name="CloseNotification"><arg type="u" direction="in"/></method>
</interface></node>)";

// Owns org.freedesktop.Notifications on a connection and a thread of its own
// and keeps what it was asked to show: {app name, summary, body}. With
// `markup` it lists "body-markup" among its capabilities.
class FakeNotificationDaemon {
 public:
  // Returns only when the name is owned or the attempt has failed, so a test never sends a
  // notification before the daemon can take it. The thread starts in the body because run() uses
  // members declared after thread_.
  explicit FakeNotificationDaemon(bool markup = false) : markup_(markup) {
    thread_ = std::thread([this] { run(); });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return state_ != State::Starting; });
  }
  // The quit is handed to the daemon's own context, so it runs on the thread that runs the loop.
  // Without a bus there is no loop, run() has already returned and only the join is left.
  ~FakeNotificationDaemon() {
    if (loop_) g_main_context_invoke(context_, +[](gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); return G_SOURCE_REMOVE; }, loop_);
    thread_.join();
  }
  // False after a failed start, which the tests turn into a skip.
  bool ready() {
    std::lock_guard lock(mutex_);
    return state_ == State::Owned;
  }
  // Returns a copy made under the lock, since the daemon's thread appends to the list.
  std::vector<std::array<std::string, 3>> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  enum class State { Starting, Owned, Failed };
  // Called on the daemon's thread; the first call ends the constructor's wait.
  void set(State s) {
    std::lock_guard lock(mutex_);
    state_ = s;
    changed_.notify_all();
  }
  // Runs on the daemon's thread, with the daemon itself passed as the user data of the
  // registration. Every branch must answer the invocation, or the caller would wait until its
  // timeout.
  static void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* params,
                      GDBusMethodInvocation* invocation, gpointer self) {
    auto* d = static_cast<FakeNotificationDaemon*>(self);
    const std::string m = method;
    if (m == "Notify") {
      const char *app, *icon, *summary, *body;
      guint32 replaces;
      // "&s" borrows strings that belong to params, so they are copied into shown_ before the
      // handler returns. The null pointers skip the actions, the hints and the timeout.
      g_variant_get(params, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, &icon, &summary, &body, nullptr, nullptr, nullptr);
      {
        // The entry is stored before the reply goes out. Once the page has its "ok null", shown()
        // therefore already holds the notification.
        std::lock_guard lock(d->mutex_);
        d->shown_.push_back({app, summary, body});
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
    } else if (m == "GetCapabilities") {
      const char* plain[] = {"body", nullptr};
      const char* markup[] = {"body", "body-markup", nullptr};
      // "^as" builds the string array from a C array and finds its end by the closing nullptr.
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", d->markup_ ? markup : plain));
    } else if (m == "GetServerInformation") {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "fake", "tavro", "1", "1.2"));
    } else {
      // Of the methods in kInterface only CloseNotification is left for this branch; it has no
      // "out" arguments, so the reply is empty.
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }
  void run() {
    context_ = g_main_context_new();
    // GDBus delivers calls and name callbacks to the context that is the thread's default at
    // registration. This must come before the connection is made and used, or they would go to a
    // context that this loop does not run.
    g_main_context_push_thread_default(context_);
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // A connection of its own, not the process's shared one, keeps the daemon apart from the
    // client side in the same process. The message bus flag makes GDBus say Hello to the bus,
    // without which no name can be owned.
    GDBusConnection* bus = address ? g_dbus_connection_new_for_address_sync(
                                         address,
                                         static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                         nullptr, nullptr, nullptr)
                                   : nullptr;
    if (!bus) {
      set(State::Failed);
      g_main_context_pop_thread_default(context_);
      return;
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
    // The object is registered before the name is requested, so whoever sees the name owned also
    // finds the object behind it.
    g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", node->interfaces[0], &vtable, this, nullptr,
                                      nullptr);
    // Created before the name is requested: the callbacks that end the constructor's wait run
    // inside this loop, so the destructor finds loop_ set whenever there was a bus.
    loop_ = g_main_loop_new(context_, FALSE);
    // The second callback reports a name that was not obtained or was lost. It also ends the
    // constructor's wait, so that case becomes a skip and not a hang.
    const guint owner = g_bus_own_name_on_connection(
        bus, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_REPLACE,
        +[](GDBusConnection*, const char*, gpointer self) { static_cast<FakeNotificationDaemon*>(self)->set(State::Owned); },
        +[](GDBusConnection*, const char*, gpointer self) { static_cast<FakeNotificationDaemon*>(self)->set(State::Failed); },
        this, nullptr);
    g_main_loop_run(loop_);
    // Give the name back at once, so that the next daemon of the same
    // process can own it.
    g_bus_unown_name(owner);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_main_loop_unref(loop_);
    g_dbus_node_info_unref(node);
    g_object_unref(bus);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  // Fixed before the thread starts, so on_call() reads it without the lock.
  const bool markup_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  State state_ = State::Starting;
  std::vector<std::array<std::string, 3>> shown_;
  // This and loop_ are written by the daemon's thread before the state leaves Starting. The
  // constructor's wait under mutex_ makes them visible to the destructor.
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
};

// A shell with the notification service whose calls main-page may make.
std::unique_ptr<TestShell> notification_shell() {
  Builder builder;
  builder.service(make_notification_service());
  Context context;
  // The service hands this to notify_init(), and it comes back as the first string of each entry
  // in shown().
  context.product_name = "Tavro";
  for (const char* op : {"notify", "is_permission_granted", "request_permission"})
    context.acl.allowed[std::string("plugin:notification|") + op].push_back(Grant{PageOrigin::Local, {"main-page"}, {}, {}});
  auto shell = TestShell::build(std::move(builder), std::move(context), ShellPaths{"/tmp/unused", "/tmp/unused/logs"});
  EXPECT_TRUE(shell.has_value()) << shell.error();
  // A failed build is reported above and gives null, which the tests must check before they use
  // the shell.
  return shell ? std::move(*shell) : nullptr;
}

// notify is answered from the blocking pool, so the shell is pumped until the answer is there. The
// result joins the outcome and the JSON, as in "ok null".
std::string call(TestShell& shell, const std::string& op, const std::string& args) {
  auto f = shell.invoke("plugin:notification|" + op, args, "main-page");
  shell.pump_until([&] { return f.wait_for(0s) == std::future_status::ready; }, 30s);
  Reply r = f.get();
  return (r.ok ? "ok " : "error ") + r.json;
}

TEST(NotificationService, ShowsThroughTheDesktopsDaemonUnderTheProductName) {
  FakeNotificationDaemon daemon;
  if (!daemon.ready()) GTEST_SKIP() << "no session bus (run under scripts/with-services.sh)";
  auto shell_owner = notification_shell();
  ASSERT_TRUE(shell_owner);
  // The lambda hides the function of the same name, so it has to be called as shell::call; a plain
  // call would mean the lambda itself.
  auto call = [&](const std::string& op, const std::string& args) { return shell::call(*shell_owner, op, args); };
  EXPECT_EQ(call("is_permission_granted", "{}"), "ok true");
  EXPECT_EQ(call("request_permission", "{}"), R"(ok "granted")");
  // The service reads only title and body from the options; the further keys must not make the
  // call fail.
  EXPECT_EQ(call("notify", R"({"options":{"title":"Transcription done","body":"Meeting 1","autoCancel":true,"extra":{}}})"),
            "ok null");
  // The missing title is rejected before anything goes to the pool, which is why the daemon has
  // one entry below and not two.
  EXPECT_EQ(call("notify", R"({"options":{"body":"no title"}})"),
            R"(error "invalid args `title` for command `notify`: command is missing required key title")");
  const auto shown = daemon.shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], (std::array<std::string, 3>{"Tavro", "Transcription done", "Meeting 1"}));
}

TEST(NotificationService, EscapesThePlainBodyOnlyForADaemonThatReadsMarkup) {
  const std::string options = R"({"options":{"title":"Done <b>","body":"Q3 <b>review</b> & plan","autoCancel":true,"extra":{}}})";
  for (const bool markup : {true, false}) {
    SCOPED_TRACE(markup ? "body-markup" : "plain body");
    // Each round has a daemon of its own, and the name must be free again for the second. The
    // shell is declared later and so goes first, while its daemon still runs.
    FakeNotificationDaemon daemon(markup);
    if (!daemon.ready()) GTEST_SKIP() << "no session bus (run under scripts/with-services.sh)";
    auto shell = notification_shell();
    ASSERT_TRUE(shell);
    EXPECT_EQ(call(*shell, "notify", options), "ok null");
    const auto shown = daemon.shown();
    ASSERT_EQ(shown.size(), 1u);
    // The summary is never markup; the body is, for such a daemon.
    EXPECT_EQ(shown[0][1], "Done <b>");
    // With markup listed, each "<", ">" and "&" arrives as an entity, which such a daemon displays
    // as the typed character. Without it the same text must arrive unchanged, or the user would
    // see the entities.
    EXPECT_EQ(shown[0][2], markup ? "Q3 &lt;b&gt;review&lt;/b&gt; &amp; plan" : "Q3 <b>review</b> & plan");
  }
}

}  // namespace
}  // namespace shell
