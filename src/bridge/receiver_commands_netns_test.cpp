// The receiver's four commands through the dispatcher, inside a test network
// namespace: replies, status events, log lines and reports for the status
// cases, a held port, and a restart while a phone is connected.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>

#include "base/clock.h"
#include "bridge/testing/bridge_shell.h"
#include "json/parse.h"
#include "mobile_file_receive/log_target.h"
#include "mobile_file_receive/service.h"
#include "tests/fakes/fake_phone.h"
#include "tests/support/log_capture.h"
#include "tests/support/netns.h"
#include "tests/support/poison.h"
#include "tests/support/temp_dir.h"

namespace tavro::bridge {
namespace {

using namespace std::chrono_literals;
using testing_support::error_text;
using Lock = mobile_file_receive::DesktopReceiveMobileFileServiceLock;

// These names serve both as the command to dispatch and as the key under which StatusCases counts
// crash reports.
constexpr const char* kStart = "start_desktop_receive_mobile_file_service";
constexpr const char* kStop = "stop_desktop_receive_mobile_file_service";
constexpr const char* kRestart = "restart_desktop_receive_mobile_file_service";
constexpr const char* kStatus = "get_desktop_receive_mobile_file_service_status";
constexpr std::uint64_t kCreatedAt = 1'700'000'000'123;  // BridgeShell's start-up time

// Log lines are compared as whole messages, so a changed word or space in the receiver's logging
// fails the cases that list them.
const std::string kStartRequested = "[desktop-receive-mobile-file] start requested";
const std::string kStoppingRuntime = "[desktop-receive-mobile-file] stopping runtime";
const std::string kRuntimeStopped = "[desktop-receive-mobile-file] runtime stopped";
const std::string kStopRequested = "[desktop-receive-mobile-file] stop requested";
// 98 is EADDRINUSE on Linux. The same text is expected as the error reply, as the later lastError
// and inside the "start failed" log line.
const std::string kBindError = "Failed to bind mobile receive port 8080: Address already in use (os error 98)";

// A status as the page reads it.
struct PageStatus {
  std::string service_status;
  std::uint64_t connected = 0;
  bool receiving = false;
  // Empty when the page gets a JSON null, which keeps "no error" apart from an error with an empty
  // text.
  std::optional<std::string> last_error;
  std::uint64_t updated_at = 0;
};

// Gives nothing for text that does not parse or is not an object. The five keys are taken as
// present in an object, so this is for status payloads and successful replies, not for error
// replies.
std::optional<PageStatus> page_status(const std::string& json) {
  auto value = json::parse_value(json);
  if (!value || !value->is_object()) return std::nullopt;
  const auto& o = value->as_object();
  PageStatus s;
  s.service_status = o.find("serviceStatus")->as_string();
  s.connected = o.find("connectedDeviceCount")->as_number().as_unsigned();
  s.receiving = o.find("receiving")->as_bool();
  if (const auto* e = o.find("lastError"); !e->is_null()) s.last_error = e->as_string();
  s.updated_at = o.find("updatedAt")->as_number().as_unsigned();
  return s;
}

// A listening socket on 0.0.0.0:8080 that holds the port while it lives.
class PortHolder {
 public:
  PortHolder() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(8080);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    EXPECT_EQ(listen(fd_, 1), 0);
  }
  ~PortHolder() { close(fd_); }

 private:
  int fd_ = -1;
};

// The program's state and dispatcher with a data folder of its own.
class ReceiverBridge {
 public:
  // This body runs after the members are built, so the name is in place before the first command
  // but not during the bridge's own start-up. The variable is process-wide and replaces an earlier
  // value.
  ReceiverBridge() { setenv("COMPUTERNAME", "Test-Desk", 1); }
  ~ReceiverBridge() {
    // The order matters: the status lock is reached through the service lock, so the service lock
    // is cleared first. With either still poisoned, the stop or the status query below could fail,
    // and page_status would have no value to read. The guard taken for the status is a temporary,
    // released before the stop needs the same lock.
    lock().clear_poison();
    (*lock().lock())->status->clear_poison();
    call(kStop);
    // Connection threads of a stopped runtime end within their read time-out.
    bridge_.shell().pump_until([&] { return page_status(call(kStatus).json)->connected == 0; }, 5s);
  }

  // The four commands take their arguments from the managed state, so an empty object is enough.
  shell::Reply call(const char* command) { return bridge_.call(command, std::string("{}")); }
  Lock& lock() { return bridge_.shell().state().get<Lock>(); }
  testing_support::BridgeShell& bridge() { return bridge_; }
  // Gives the statuses sent since the bridge was made, oldest first. A caller that wants those of
  // one command notes the size beforehand and skips that many.
  std::vector<std::string> status_events() const {
    std::vector<std::string> statuses;
    // The cast lets a const method reach the shell; the loop just reads the events.
    for (const auto& e : const_cast<testing_support::BridgeShell&>(bridge_).shell().events())
      if (e.event == "desktop-receive-mobile-file-status-changed") statuses.push_back(page_status(e.payload_json)->service_status);
    return statuses;
  }
  std::vector<std::string> log() const { return capture_.messages(mobile_file_receive::kLogTarget); }

 private:
  // Members are destroyed in reverse order, so the bridge goes first, while its data folder still
  // exists and its last log lines can still be captured.
  testing_support::LogCapture capture_;
  testing_support::TempDir dir_;
  testing_support::BridgeShell bridge_{shell::Builder{}, dir_.path()};
};

// One status case: what happens first, the command, its reply, the status
// events it sends, the log lines it writes (in this order) and does not write.
struct StatusCase {
  const char* name;
  // Runs before the baselines are taken, so its own events, lines and reports do not count. It may
  // be empty.
  std::function<void(ReceiverBridge&)> before;
  const char* command;
  std::optional<std::string> status;  // the reply's serviceStatus; none for an error reply
  std::optional<std::string> error;   // the reply's lastError, or the error text
  // Compared as a whole: an extra, missing or reordered event fails the case.
  std::vector<std::string> events;
  // Other lines may stand between these, unlike with the events.
  std::vector<std::string> lines;
  std::vector<std::string> absent;
};

TEST(ReceiverCommands, StatusCases) {
  // Filled by the "port_8080_held" case through its captured reference, because the port must stay
  // taken after `before` has returned and until the command has run.
  PortHolder* held = nullptr;
  // A failed ASSERT leaves just this lambda; the case then goes on and fails in its own checks.
  const auto start = [](ReceiverBridge& r) { ASSERT_TRUE(r.call(kStart).ok); };
  const std::vector<StatusCase> cases = {
      {"fresh_service", nullptr, kStatus, "stopped", std::nullopt, {}, {}, {}},
      {"stop_while_idle", nullptr, kStop, "stopped", std::nullopt, {"stopped"},
       {kStopRequested, "[desktop-receive-mobile-file] status emit serviceStatus=Stopped connectedDeviceCount=0 "
                        "receiving=false lastError="},
       {kStoppingRuntime, kRuntimeStopped}},
      {"start", nullptr, kStart, "started", std::nullopt, {"starting", "started"},
       {kStartRequested, "[desktop-receive-mobile-file] tcp listener bound addr=0.0.0.0:8080",
        "[desktop-receive-mobile-file] bonjour publisher started serviceType=_zembrolin._tcp domain=local. port=8080",
        "[desktop-receive-mobile-file] status emit serviceStatus=Started connectedDeviceCount=0 receiving=false lastError="},
       {kStoppingRuntime}},
      {"start_while_running", start, kStart, "started", std::nullopt, {"starting", "started"},
       {kStartRequested, kStoppingRuntime, kRuntimeStopped}, {}},
      {"restart_while_running", start, kRestart, "started", std::nullopt, {"starting", "started"},
       {kStoppingRuntime, kRuntimeStopped, kStartRequested}, {}},
      {"stop_while_running", start, kStop, "stopped", std::nullopt, {"stopped"},
       {kStopRequested, kStoppingRuntime, kRuntimeStopped}, {}},
      {"port_8080_held", [&](ReceiverBridge&) { held = new PortHolder; }, kStart, std::nullopt, kBindError,
       {"starting", "stopped"}, {"[desktop-receive-mobile-file] start failed error=" + kBindError}, {}},
      {"stop_after_a_failed_start",
       [&](ReceiverBridge& r) {
         // Released at the end of this block, before the stop under test. The failed start has
         // left its error in the status, and the case expects the stop to clear it without a
         // runtime to shut down.
         PortHolder port;
         EXPECT_EQ(error_text(r.call(kStart)), kBindError);
         EXPECT_EQ(page_status(r.call(kStatus).json)->last_error, kBindError);
       },
       kStop, "stopped", std::nullopt, {"stopped"}, {kStopRequested}, {kStoppingRuntime}},
      {"status_lock_poisoned", [](ReceiverBridge& r) { testing_support::poison(*(*r.lock().lock())->status); }, kStatus,
       std::nullopt, "desktop receive mobile file status lock poisoned", {}, {}, {}},
      {"service_lock_poisoned", [](ReceiverBridge& r) { testing_support::poison(r.lock()); }, kStop, std::nullopt,
       "desktop receive mobile file service lock poisoned", {}, {}, {kStopRequested}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new bridge for each case keeps a poisoned lock or an old error out of the next one. Its
    // destructor stops the service at the end of the turn, which frees port 8080 for the following
    // start.
    ReceiverBridge r;
    r.bridge().set_reporting(true);
    if (c.before) c.before(r);
    // Baselines after `before`. In "restart_while_running" the first start has already sent
    // "starting" and "started", so events_before is 2 and the comparison begins at the third
    // event.
    const std::size_t events_before = r.status_events().size();
    const std::size_t lines_before = r.log().size();
    const int reports_before = r.bridge().sentry().count(c.command);
    // Read before the call, so a status changed by the command cannot carry an earlier time.
    const std::uint64_t called_at = base::now_unix_millis();
    const shell::Reply reply = r.call(c.command);
    if (c.status) {
      ASSERT_TRUE(reply.ok) << reply.json;
      const auto status = page_status(reply.json);
      EXPECT_EQ(status->service_status, *c.status);
      EXPECT_EQ(status->connected, 0u);
      EXPECT_FALSE(status->receiving);
      EXPECT_EQ(status->last_error, c.error);
      // A query must not touch the time stamp: the fresh service still shows the start-up time,
      // whereas a start, stop or restart sets a new one.
      if (std::string(c.command) == kStatus) EXPECT_EQ(status->updated_at, kCreatedAt);
      else EXPECT_GE(status->updated_at, called_at);
    } else {
      EXPECT_EQ(error_text(reply), *c.error);
    }
    // Counted under the command's own name. In "stop_after_a_failed_start" the earlier failure
    // belongs to the start command, so the stop's difference is 0; in "port_8080_held" it is 1. A
    // 2 would mean that both the body and the dispatcher side had reported.
    EXPECT_EQ(r.bridge().sentry().count(c.command) - reports_before, c.status ? 0 : 1) << "errors are reported once";
    const auto events = r.status_events();
    EXPECT_EQ(std::vector<std::string>(events.begin() + static_cast<std::ptrdiff_t>(events_before), events.end()), c.events);
    const auto all = r.log();
    const std::vector<std::string> lines(all.begin() + static_cast<std::ptrdiff_t>(lines_before), all.end());
    // The search for a line starts where the previous one was found, which enforces the order.
    // After a miss it stays at the end, so the lines that follow are reported as missing too.
    auto at = lines.begin();
    for (const auto& wanted : c.lines) {
      at = std::find(at, lines.end(), wanted);
      EXPECT_NE(at, lines.end()) << "missing or out of order: " << wanted;
    }
    for (const auto& unwanted : c.absent) EXPECT_EQ(std::find(lines.begin(), lines.end(), unwanted), lines.end()) << unwanted;
    // Does nothing in the cases that hold no port. The reset keeps the next turn from deleting the
    // same holder twice.
    delete held;
    held = nullptr;
  }
}

// The folder's presence after a failed bind shows that the start makes it before it tries the
// port. The status query also has to succeed here and carry the error, although the start itself
// was rejected.
TEST(ReceiverCommands, APortHeldElsewhereLeavesTheReceiverStoppedWithTheAudioFolderMade) {
  ReceiverBridge r;
  PortHolder port;
  EXPECT_EQ(error_text(r.call(kStart)), kBindError);
  const auto status = page_status(r.call(kStatus).json);
  EXPECT_EQ(status->service_status, "stopped");
  EXPECT_EQ(status->last_error, kBindError);
  EXPECT_TRUE(std::filesystem::is_directory(r.bridge().shell().app_data_dir() / "audio"));
}

TEST(ReceiverCommands, ARestartWithAPhoneConnectedSucceedsAndServesTheNextPhone) {
  ReceiverBridge r;
  ASSERT_TRUE(r.call(kStart).ok);
  fakes::FakePhone phone(testing_support::test_links().at(0));
  auto connected = phone.connect();
  ASSERT_TRUE(connected.has_value()) << connected.error();
  // The connection is not necessarily counted when connect() returns, so the status is polled for
  // up to 5 s. Restarting earlier might miss the case of a connected phone.
  ASSERT_TRUE(r.bridge().shell().pump_until([&] { return page_status(r.call(kStatus).json)->connected == 1; }, 5s));

  const shell::Reply restarted = r.call(kRestart);
  ASSERT_TRUE(restarted.ok) << restarted.json;
  EXPECT_EQ(page_status(restarted.json)->service_status, "started");
  EXPECT_TRUE(connected->closed_by_desktop()) << "the old runtime's connection ends by itself";

  // The same phone connects again, which needs the new runtime to be listening once the restart
  // has replied; there is no wait in between.
  auto next = phone.connect();
  ASSERT_TRUE(next.has_value()) << next.error();
  ASSERT_TRUE(next->send_probe());
  // Compared as text, so the order of the keys and the absence of spaces count as well.
  EXPECT_EQ(next->read_reply(), R"({"port":8080,"service":"tavro-desktop-receive-mobile-file","status":"ok"})");
}

}  // namespace
}  // namespace tavro::bridge
