// Crash capture: a child program that ends with a segmentation fault (a
// store through a null pointer, or a call to a bad code address), its
// report at the endpoint on 127.0.0.1 at once, or at the next start.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "sentry/client.h"
#include "sentry/crash_capture.h"
#include "sentry/crash_report.h"
#include "tests/fakes/sentry_receiver.h"
#include "tests/support/loopback_servers.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace tavro::sentry {
namespace {

using namespace std::chrono_literals;
using fakes::FakeSentryReceiver;

using fakes::member_at;

// Gives each test its own cache folder and its own receiver, so reports and envelopes from one
// test cannot be counted in another. The crash happens in a child process, because the signal ends
// the process it hits.
class CrashTest : public testing::Test {
 protected:
  // The folder where the child's reports wait: its XDG cache's.
  std::filesystem::path crash_folder() const { return home_ / "com.brantoric.tavrodesktop" / "crash-reports"; }
  // Uses the program's own listing, which returns finished reports only and removes half-written
  // ones as it looks.
  std::vector<std::filesystem::path> reports_left() const { return pending_crash_reports(crash_folder()); }

  // Runs the child with reporting "on" or "off" and the fault to commit. The DSN and the cache
  // folder go in through the environment, so the child writes below home_ and sends to the
  // endpoint the test chose.
  testing_support::ProgramEnd crash_child(const std::string& reporting, const std::string& dsn,
                                          const std::string& fault = "store") {
    return testing_support::run_program({SENTRY_CRASH_CHILD, reporting, fault},
                                        {"TAVRO_SENTRY_DSN=" + dsn, "XDG_CACHE_HOME=" + home_.path().string()});
  }

  testing_support::TempDir home_;
  FakeSentryReceiver receiver_;
};

// How the child ends, and what its report must say.
struct FaultCase {
  const char* name;
  const char* fault;  // the child's argument
  const char* value;  // the exception's text
  // The innermost frame's function, or none when the report may come
  // without frames: unwinding from a bad code address may fault again.
  std::optional<std::string> innermost;
};

// GoogleTest finds this through the argument's namespace and prints the case's name in its
// messages instead of the struct's raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// Checks the JSON as the receiver got it, for both the at-once send and the later one. A failing
// ASSERT leaves only this function, so the calling test goes on with its own checks.
void expect_segmentation_fault_report(const json::Value& e, const FaultCase& c) {
  EXPECT_EQ(member_at(e, {"level"}).as_string(), "fatal");
  EXPECT_EQ(member_at(e, {"platform"}).as_string(), "native");
  EXPECT_EQ(member_at(e, {"release"}).as_string(), sentry_runtime_config().release);
  EXPECT_EQ(member_at(e, {"tags", "platform"}).as_string(), "native");
  const auto& exceptions = member_at(e, {"exception", "values"}).as_array();
  ASSERT_EQ(exceptions.size(), 1u);
  const json::Value& exception = exceptions[0];
  EXPECT_EQ(member_at(exception, {"type"}).as_string(), "SIGSEGV");
  EXPECT_EQ(member_at(exception, {"value"}).as_string(), c.value);
  EXPECT_EQ(member_at(exception, {"mechanism", "type"}).as_string(), "signalhandler");
  EXPECT_FALSE(member_at(exception, {"mechanism", "handled"}).as_bool());
  EXPECT_EQ(member_at(exception, {"mechanism", "meta", "signal", "number"}).as_number().as_unsigned(),
            static_cast<std::uint64_t>(SIGSEGV));
  const auto& threads = member_at(e, {"threads", "values"}).as_array();
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_TRUE(member_at(threads[0], {"crashed"}).as_bool());
  EXPECT_EQ(threads[0].find("stacktrace"), nullptr) << "no stack of the process that sent it";
  EXPECT_EQ(e.find("server_name"), nullptr);
  const json::Value* stacktrace = exception.find("stacktrace");
  // Frames are optional for this case, but a stacktrace that is present must not be empty; the
  // parser leaves it out when no frame line could be read.
  if (!c.innermost) {
    if (stacktrace) {
      EXPECT_FALSE(member_at(*stacktrace, {"frames"}).as_array().empty()) << "frames or none at all";
    }
    return;
  }
  ASSERT_NE(stacktrace, nullptr);
  const auto& frames = member_at(*stacktrace, {"frames"}).as_array();
  // Two frames are the least that can hold both the faulting function and main.
  ASSERT_GE(frames.size(), 2u);
  // Innermost last: the faulting function, called from main.
  EXPECT_EQ(member_at(frames.back(), {"function"}).as_string(), *c.innermost);
  bool main_found = false;
  for (const auto& frame : frames) {
    // main need not be next to the innermost frame, and some frames have no function name, so the
    // whole list is searched and the name is looked up before it is read.
    main_found |= frame.find("function") && frame.find("function")->as_string() == "main";
    EXPECT_EQ(frame.find("abs_path"), nullptr);
    if (const json::Value* package = frame.find("package")) {
      EXPECT_EQ(package->as_string(), "[redacted]");
    }
  }
  EXPECT_TRUE(main_found);
}

// Runs each TEST_P below once for every FaultCase, with the fixture's folder and receiver made
// anew for each run.
class CrashFault : public CrashTest, public testing::WithParamInterface<FaultCase> {};

TEST_P(CrashFault, WhileReportingIsOnTheCrashIsReportedAtOnceExactlyOnce) {
  const FaultCase& c = GetParam();
  const auto end = crash_child("on", receiver_.dsn(), c.fault);
  // The child must still die of the original signal, which shows that the handler passed it on
  // after sending the report instead of ending the process itself.
  ASSERT_EQ(end.signal, SIGSEGV) << end.output;
  // The child waited for the endpoint's answer before it ended.
  ASSERT_EQ(receiver_.rejected(), 0);
  const auto events = receiver_.events();
  ASSERT_EQ(events.size(), 1u) << end.output;
  expect_segmentation_fault_report(events[0], c);
  const auto sessions = receiver_.sessions();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(member_at(sessions[0], {"status"}).as_string(), "crashed");
  EXPECT_TRUE(reports_left().empty()) << "a report that went is not kept";
}

TEST_P(CrashFault, AReportThatCouldNotGoAtOnceGoesAtTheNextStartOnceReportingIsOn) {
  const FaultCase& c = GetParam();
  // A DSN that is well formed but names a loopback port where nothing listens, so the at-once send
  // fails and the report has to stay in the folder.
  const std::string refusing = "http://" + std::string(FakeSentryReceiver::kPublicKey) + "@127.0.0.1:" +
                               std::to_string(fakes::closed_loopback_port()) + "/42";
  const auto end = crash_child("on", refusing, c.fault);
  ASSERT_EQ(end.signal, SIGSEGV) << end.output;
  const auto left = reports_left();
  ASSERT_EQ(left.size(), 1u);

  // This process now plays the next start: it takes the same folder as the child, but a DSN that
  // leads to the receiver.
  SentryRuntimeConfig config = sentry_runtime_config();
  config.dsn = receiver_.dsn();
  config.crash_folder = crash_folder();
  auto runtime = sentry_runtime_init(config);
  ASSERT_TRUE(runtime);
  // Flushing first gives a report sent too early the chance to arrive, so the empty receiver
  // checked next means something.
  ASSERT_TRUE(runtime->client->flush(2s));
  EXPECT_TRUE(receiver_.envelopes().empty()) << "kept, not sent, while reporting is off";
  EXPECT_EQ(reports_left(), left);

  // Added before reporting is turned on, so that it is there to leak into the old report if the
  // client treated that like an event of this run.
  runtime->client->add_breadcrumb(Breadcrumb{.category = "this.run", .message = "after the crash"});
  set_sentry_enabled(*runtime, true);
  ASSERT_TRUE(receiver_.wait_for_events(1, 10s));
  // The receiver sees the event before the sender has its answer, so the exact count and the empty
  // folder are checked only after the shutdown.
  sentry_runtime_shutdown(*runtime);
  const auto events = receiver_.events();
  ASSERT_EQ(events.size(), 1u);
  expect_segmentation_fault_report(events[0], c);
  // The file is named after the event id, and stem() takes off ".crash". The same id in the file
  // and at the endpoint ties the event to the child's crash.
  EXPECT_EQ(member_at(events[0], {"event_id"}).as_string(), left[0].stem().string());
  EXPECT_EQ(events[0].find("breadcrumbs"), nullptr) << "this run's breadcrumbs are not the crashed run's";
  EXPECT_TRUE(reports_left().empty());
}

// The text after "at" is the faulting address in hexadecimal: 0x0 for the store, 0x10 for the
// jump. The names become part of the test names, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Faults, CrashFault,
    testing::Values(FaultCase{"store_through_null", "store", "Segmentation fault at 0x0", "tavro_crash_child_fault"},
                    FaultCase{"call_to_a_bad_code_address", "jump", "Segmentation fault at 0x10", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CrashTest, AChildThatCrashesWhileReportingIsOffSendsAndKeepsNothing) {
  const auto end = crash_child("off", receiver_.dsn());
  ASSERT_EQ(end.signal, SIGSEGV) << end.output;
  EXPECT_TRUE(receiver_.envelopes().empty());
  EXPECT_FALSE(std::filesystem::exists(crash_folder())) << "nothing is written while reporting is off";
}

// The ip 0x4010 matches the third of five frame lines, so the two before it belong to the handler
// and drop out. The signal 7 is SIGBUS in Linux's numbering on x86 and ARM.
TEST(CrashReport, ReadsTheStackFromTheFaultingFrameOutwards) {
  const std::string text =
      "tavro-crash 1\n"
      "event_id=0123456789abcdef0123456789abcdef\n"
      "release=tavrodesktop@0.1.0+abc\n"
      "environment=production\n"
      "session=fedcba9876543210fedcba9876543210\n"
      "session_started=1000\n"
      "session_init=0\n"
      "signal=7\n"
      "code=2\n"
      "address=0x10\n"
      "ip=0x4010\n"
      "time=5000\n"
      "thread=42\n"
      "frames\n"
      "/opt/tavro/libsentry.so(handler+0x10) [0x9000]\n"
      "/lib/x86_64-linux-gnu/libc.so.6(+0x3c050) [0x9100]\n"
      "/opt/tavro/app(_ZN5tavro4workEv+0x2a) [0x4010]\n"
      "/opt/tavro/app(main+0x5) [0x4100]\n"
      "[0x1]\n";
  const auto report = parse_crash_report(text);
  ASSERT_TRUE(report);
  const Event& e = report->event;
  EXPECT_EQ(e.event_id.simple(), "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(e.timestamp_millis, 5000u);
  EXPECT_EQ(e.level, Level::fatal);
  EXPECT_EQ(e.release, "tavrodesktop@0.1.0+abc");
  ASSERT_EQ(e.exceptions.size(), 1u);
  EXPECT_EQ(e.exceptions[0].type, "SIGBUS");
  EXPECT_EQ(e.exceptions[0].value, "Bus error at 0x10");
  const auto& frames = e.exceptions[0].stacktrace->frames;
  ASSERT_EQ(frames.size(), 3u) << "the handler's frames are left out";
  // The order is turned round: the last line, "[0x1]", comes first and the faulting frame last.
  EXPECT_EQ(frames[0].instruction_addr, 0x1u);
  EXPECT_EQ(frames[1].function, "main");
  EXPECT_EQ(frames[2].function, "tavro::work()");
  EXPECT_EQ(frames[2].symbol, "_ZN5tavro4workEv");
  EXPECT_EQ(frames[2].package, "[redacted]");
  EXPECT_EQ(e.threads.at(0).id, 42u);
  EXPECT_EQ(e.debug_images, std::vector<DebugImage>{}) << "no module list of the process that reads it";
  EXPECT_EQ(report->session.sid.simple(), "fedcba9876543210fedcba9876543210");
  EXPECT_FALSE(report->session.init);
  EXPECT_EQ(report->session.status, SessionStatus::crashed);
  EXPECT_EQ(report->session.started_millis, 1000u);

  // Adding 7, the length of "frames\n", keeps the marker line and cuts off every frame after it.
  const std::string header = text.substr(0, text.find("frames\n") + 7);
  const auto frameless = parse_crash_report(header);
  ASSERT_TRUE(frameless) << "a report whose stack could not be unwound still goes";
  ASSERT_EQ(frameless->event.exceptions.size(), 1u);
  EXPECT_EQ(frameless->event.exceptions[0].value, "Bus error at 0x10");
  EXPECT_FALSE(frameless->event.exceptions[0].stacktrace) << "no stack rather than an empty one";

  EXPECT_FALSE(parse_crash_report("")) << "empty";
  EXPECT_FALSE(parse_crash_report("something else\nsignal=11\n"));
  EXPECT_FALSE(parse_crash_report("tavro-crash 1\nsignal=11\n")) << "no event id";
}

}  // namespace
}  // namespace tavro::sentry
