// dispatch_command over the whole command table, through the test shell.
#include "bridge/dispatch.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "base/debug_text.h"
#include "base/json_quote.h"
#include "bridge/command_table.h"
#include "bridge/testing/bridge_shell.h"
#include "device/device_identity.h"
#include "device/device_name.h"
#include "hardware/gpu_capability.h"
#include "meeting_monitor/state.h"
#include "mobile_file_receive/service.h"
#include "sentry/scrub.h"
#include "tests/support/loopback_servers.h"
#include "tests/support/pulse_server.h"
#include "tests/support/poison.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace tavro::bridge {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using testing_support::BridgeShell;
using testing_support::error_text;

// Counts the replies of one call and where they came from.
class CountedReplies : public shell::Responder {
 public:
  // Async commands answer from another thread while the test polls count(), hence the lock. The
  // reply and its thread are stored under one lock, so the same index in both vectors belongs to
  // the same reply.
  void respond(shell::Reply reply) override {
    std::lock_guard lock(mutex_);
    replies_.push_back(std::move(reply));
    threads_.push_back(std::this_thread::get_id());
  }
  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return replies_.size();
  }
  // Requires at least one reply, since front() on an empty vector is undefined; the tests assert
  // count() before they call this or first_thread(). It returns a copy, so the caller holds no
  // reference into the vector once the lock is released.
  shell::Reply first() const {
    std::lock_guard lock(mutex_);
    return replies_.front();
  }
  std::thread::id first_thread() const {
    std::lock_guard lock(mutex_);
    return threads_.front();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<shell::Reply> replies_;
  std::vector<std::thread::id> threads_;
};

// Builds the full rejection text for an absent key. For "close_window" and "label" it is "invalid
// args `label` for command `close_window`: command close_window missing required key label".
std::string missing(std::string_view command, std::string_view key) {
  return argument_error(key, command, fmt::format("command {} missing required key {}", command, key));
}

// What each command answers to an empty argument object (main-page open):
// the first front-end key it reads is missing, or its body answers. A command
// of the table that is missing here (and not answered by body_reply or the
// sign-in listener's start) fails the test at its look-up.
const std::map<std::string, std::string, std::less<>>& answers_to_empty_object() {
  // Built on the first call and kept for the life of the process: the map is deliberately never
  // deleted, so no destructor runs at exit. Each value is a small code that the empty-object test
  // decodes by its start: "ok:" means success with exactly this JSON, "~" means success with JSON
  // that starts like this, an empty text means success with null, and anything else is the error
  // text.
  static const auto* answers = [] {
    auto* m = new std::map<std::string, std::string, std::less<>>;
    // Only the key read first matters, because a handler rejects at the first argument it cannot
    // obtain. A command that reads several keys must be listed with the first one: reordering the
    // reads in its handler changes the expected text here.
    const std::map<std::string_view, std::string_view> first_key = {
        {"open_window", "config"},
        {"close_window", "label"},
        {"stop_recording", "path"},
        {"stop_system_audio_recording", "path"},
        {"start_meeting_monitor", "input"},
        {"open_meeting_monitor_permission_settings", "kind"},
        {"register_recording_shortcut", "input"},
        {"get_transcription_model_file_state", "input"},
        {"show_macos_user_notification", "title"},
        {"set_sentry_enabled", "enabled"},
        {"vantor_init", "config"},
        {"vantor_process", "audioPath"},
        {"vantor_append_trace_log", "message"},
        {"vantor_stream_create", "config"},
        {"vantor_stream_accept_waveform", "input"},
        {"check_network_connectivity", "input"},
        {"send_sentry_event", "eventJson"},
        {"cancel_transcription_model_download", "input"},
        {"transcode_audio", "input"},
        {"download_transcription_model", "input"},
        {"check_app_update", "input"},
    };
    // Commands without arguments of their own whose bodies answer here.
    const std::string no_stream = "Vantor stream not initialized. Call vantor_stream_create first.";
    // The stream commands share one error because each needs an open stream, and no earlier call
    // in the table run creates one: vantor_stream_create itself fails on its missing "config".
    const std::map<std::string_view, std::string> answered = {
        {"vantor_stop", "Vantor stop failed: no active handle"},
        {"vantor_finalize", ""},
        {"vantor_stream_process", no_stream},
        {"vantor_stream_get_result", no_stream},
        {"vantor_stream_get_buffer_info", no_stream},
        {"vantor_stream_input_finished", no_stream},
        {"vantor_stream_reset", no_stream},
        {"vantor_stream_stop", no_stream},
        {"vantor_stream_destroy", ""},
        {"get_transcription_runtime_resources", "Failed to resolve app resource dir: the resource folder is not known"},
    };
    // The recorders with no audio server to reach (DispatchTest points the
    // capture layer at none): "ok:" and the reply's JSON, "" for null, or the
    // error text.
    const std::map<std::string_view, std::string> recorder_answers = {
        {"is_system_audio_paused", "ok:false"},
        {"start_recording", "没有找到默认输入设备"},
        {"stop_recording_to_bytes", "没有录音配置"},
        {"pause_recording", "没有正在进行的录音"},
        {"resume_recording", "没有正在进行的录音"},
        {"cancel_recording", ""},
        {"is_recording", "ok:false"},
        {"is_paused", "ok:false"},
        {"check_microphone_permission", "没有找到麦克风设备"},
        {"check_microphone_hardware", "ok:false"},
        {"start_system_audio_recording", "没有找到默认输出设备"},
        {"stop_system_audio_recording_to_bytes", "没有录制到音频数据"},
        {"pause_system_audio_recording", "没有正在进行的录音"},
        {"resume_system_audio_recording", "没有正在进行的录音"},
        {"cancel_system_audio_recording", ""},
        {"is_system_audio_recording", "ok:false"},
    };
    // The meeting monitor's replies up to their time: "~" and the start of
    // the reply's JSON.
    const std::map<std::string_view, std::string> monitor_answers = {
        {"stop_meeting_monitor", R"(~{"error":null,"platform":"linux","status":"stopped","updatedAt":)"},
        {"get_meeting_monitor_status", R"(~{"error":null,"platform":"linux","status":"stopped","updatedAt":)"},
        {"audit_meeting_monitor_permissions", R"(~{"items":[],"platform":"linux","updatedAt":)"},
        {"list_installed_meeting_monitor_applications", R"(~{"applicationIds":[)"},
    };
    // Walks the real table rather than the maps above, so a listed name that the table lacks is
    // simply unused. A table name that matches no branch gets no entry. That is intended for the
    // three commands of body_reply and for "start_google_oauth_loopback", which the test handles
    // before its look-up; the other 59 of the 63 get a value here.
    for (const auto& entry : command_table()) {
      std::string name(entry.name);
      if (auto key = first_key.find(entry.name); key != first_key.end()) {
        (*m)[name] = missing(name, key->second);
      } else if (auto body = answered.find(entry.name); body != answered.end()) {
        (*m)[name] = body->second;
      } else if (auto answer = recorder_answers.find(entry.name); answer != recorder_answers.end()) {
        (*m)[name] = answer->second;
      } else if (name.find("desktop_receive_mobile_file_service") != std::string::npos) {
        // The tests below leave the receiver's lock poisoned, so that no
        // receiver opens sockets outside a test network namespace.
        (*m)[name] = "desktop receive mobile file service lock poisoned";
      } else if (name == "exit_app" || name == "hide_main_window") {
        (*m)[name] = "";  // null
      } else if (name == "clear_recording_shortcut" || name == "get_recording_shortcut_registration") {
        (*m)[name] = R"(ok:{"accelerator":null,"label":null,"registered":false})";
      } else if (auto monitor = monitor_answers.find(entry.name); monitor != monitor_answers.end()) {
        (*m)[name] = monitor->second;
      }
    }
    return m;
  }();
  return *answers;
}

// The reply of a command that needs no argument and has its body: what the
// body gives on this machine. None for the other commands.
std::optional<shell::Reply> body_reply(std::string_view command) {
  // A rejection carries its error text as a JSON string too, so value and error are quoted alike
  // and only the ok flag tells them apart.
  const auto text_reply = [](const std::expected<std::string, std::string>& text) {
    return shell::Reply{text.has_value(), base::json_quoted(text ? *text : text.error())};
  };
  if (command == "get_windows_gpu_capability") {
    return shell::Reply::value(hardware::write_windows_gpu_capability(hardware::gpu_vm_detection()));
  }
  if (command == "get_device_uuid") return text_reply(device::get_device_uuid());
  if (command == "get_device_name") return text_reply(device::get_device_name());
  return std::nullopt;
}

// The fixture fixes what the machine would otherwise decide: there is no audio server to reach and
// the receiver's lock is poisoned, so the recorders and the file receiver answer with known texts
// wherever the tests run.
class DispatchTest : public testing::Test {
 protected:
  // Declared before bridge_, so it is constructed first and destroyed last: the shell never exists
  // while the capture layer could still reach a real audio server. Swapping the two members would
  // open that gap.
  testing_support::DefaultPulseServer no_audio_{testing_support::DefaultPulseServer::unreachable()};
  void SetUp() override {
    // Poisoning makes the four receiver commands fail at the lock, before any socket is opened.
    // The answers above and the reporting test below both expect that failure.
    testing_support::poison(bridge_.shell().state().get<mobile_file_receive::DesktopReceiveMobileFileServiceLock>());
  }
  BridgeShell bridge_;
};

// The totals follow the declarations in commands.h: 10 handled inside the dispatcher, 31
// synchronous wrappers plus the one that must run on the main thread, and 20 async handlers. One
// of those, vantor_stream_reset, is bound to two names, which makes 21 async entries and 63 in
// all. Adding a command means changing these numbers and the answer maps.
TEST_F(DispatchTest, TheTableHoldsTheSixtyThreeCommandsOnceEachByKind) {
  std::set<std::string_view> names;
  std::map<CommandKind, int> kinds;
  for (const auto& entry : command_table()) {
    EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
    // The bounds are the shortest and longest names in the table: "exit_app" has 8 characters and
    // "get_desktop_receive_mobile_file_service_status" has 46. A new name outside that range needs
    // new bounds.
    EXPECT_GE(entry.name.size(), 8u) << entry.name;
    EXPECT_LE(entry.name.size(), 46u) << entry.name;
    ++kinds[entry.kind];
  }
  EXPECT_EQ(names.size(), 63u);
  EXPECT_EQ(kinds[CommandKind::in_dispatcher], 10);
  EXPECT_EQ(kinds[CommandKind::synchronous], 32);
  EXPECT_EQ(kinds[CommandKind::async_task], 21);
}

// Runs every table entry in one shell, so state carries over from one command to the next. The
// expected answers hold because the empty object makes the commands that would change much, such
// as "set_sentry_enabled", fail on their missing key. The open main-page is what lets
// "hide_main_window" succeed.
TEST_F(DispatchTest, EveryCommandCalledWithAnEmptyObjectRepliesExactlyOnce) {
  bridge_.add_window("main-page");
  const auto main_thread = std::this_thread::get_id();
  for (const auto& entry : command_table()) {
    SCOPED_TRACE(std::string(entry.name));
    // Shared ownership matters here: the task of an async command holds the invocation, and with
    // it the responder, and may still be finishing when this iteration ends.
    auto replies = std::make_shared<CountedReplies>();
    shell::Invocation invocation{std::string(entry.name), std::string("{}"), "main-page", replies};
    // Called directly instead of through the shell's own call path, so that the return value and
    // the thread of each reply can be seen. An async command moves the invocation out, so it must
    // not be read after this line.
    ASSERT_TRUE(dispatch_command(bridge_.shell(), invocation));
    if (entry.kind != CommandKind::async_task) {
      // Answered inside the call, on the calling thread.
      ASSERT_EQ(replies->count(), 1u);
      EXPECT_EQ(replies->first_thread(), main_thread);
    }
    // Waits for the first reply of an async command and gives up after five seconds, in which case
    // the assertion below fails. For the other kinds the condition already holds.
    bridge_.shell().pump_until([&] { return replies->count() > 0; }, 5s);
    ASSERT_EQ(replies->count(), 1u);
    if (entry.kind == CommandKind::async_task) {
      EXPECT_NE(replies->first_thread(), main_thread);
    }
    const shell::Reply reply = replies->first();
    // The body runs a second time to give the expected reply, since its result depends on the
    // machine. These commands have no entry in the answer map, so the loop must move on before the
    // look-up.
    if (const auto from_body = body_reply(entry.name)) {
      EXPECT_EQ(reply.ok, from_body->ok);
      EXPECT_EQ(reply.json, from_body->json);
      continue;
    }
    // The reply contains the port the listener was given, which differs between runs, so only the
    // text up to the port is compared.
    if (entry.name == "start_google_oauth_loopback") {
      EXPECT_TRUE(reply.ok && reply.json.starts_with(R"({"redirectUri":"http://127.0.0.1:)")) << reply.json;
      continue;
    }
    // at() throws when the name has no entry, so a command added to the table without an expected
    // answer fails here instead of passing unchecked.
    const std::string& expected = answers_to_empty_object().at(std::string(entry.name));
    if (expected.empty()) {
      EXPECT_TRUE(reply.ok);
      EXPECT_EQ(reply.json, "null");
    } else if (expected.starts_with("ok:")) {
      EXPECT_TRUE(reply.ok);
      EXPECT_EQ(reply.json, expected.substr(3));
    } else if (expected.starts_with('~')) {
      EXPECT_TRUE(reply.ok);
      // Dropping the "~" leaves the fixed start of the JSON. What follows, such as the time in
      // "updatedAt", changes between runs and is not compared.
      EXPECT_TRUE(reply.json.starts_with(expected.substr(1))) << reply.json;
    } else {
      EXPECT_EQ(error_text(reply), expected);
    }
  }
  // Late second replies would have arrived by now.
  std::this_thread::sleep_for(50ms);
  // The shell only records the exit request, which is why the loop could carry on with the
  // commands after "exit_app".
  EXPECT_EQ(bridge_.shell().exit_code(), 0) << "exit_app asked to exit with 0";
  EXPECT_TRUE(bridge_.sentry().reports().empty()) << "reporting is off";
}

// The look-up is exact: a change of case, a space at either end, a shortened name or one letter
// more or less must not match. Each name is tried twice, first on the dispatcher, which must
// return false and leave the call unanswered, then through the shell, which supplies the error
// text itself.
TEST_F(DispatchTest, NamesThatOnlyResembleACommandAreNotFound) {
  bridge_.set_reporting(true);
  // The s suffix keeps the NUL in "exit_app\0", giving a string of 9 characters. As a plain C
  // string it would end at the NUL and be the real command name.
  for (const std::string& name : std::vector<std::string>{"Exit_app", "exit_app ", " exit_app", "EXIT_APP", "exit",
                                                          "exit_app\0"s, "plugin:notification|notify", "",
                                                          "open_windows", "set_sentry_enable"}) {
    SCOPED_TRACE(name);
    auto replies = std::make_shared<CountedReplies>();
    shell::Invocation invocation{name, std::string("{}"), "main-page", replies};
    EXPECT_FALSE(dispatch_command(bridge_.shell(), invocation));
    EXPECT_EQ(replies->count(), 0u);
    // A service operation is the shell's: its permission sets answer it
    // (this context grants none).
    // Names come back as error texts show an outside text: a NUL escaped.
    const std::string shown = base::shown_text(name);
    const std::string shells_answer = name.starts_with("plugin:") ? "Command " + shown + " not allowed by ACL"
                                                                  : "Command " + shown + " not found";
    EXPECT_EQ(error_text(bridge_.call(name, std::string("{}"))), shells_answer);
  }
  EXPECT_TRUE(bridge_.sentry().reports().empty());
  // Had any of these names reached the handler of "exit_app", an exit code would be set by now.
  EXPECT_EQ(bridge_.shell().exit_code(), std::nullopt);
}

// Arguments that every command can obtain. The window commands are set up
// to fail: "broken" refuses every operation and there is no main-page.
const std::map<std::string_view, std::string_view> obtainable_arguments = {
    {"open_window", R"({"config":{"label":"broken","title":"t","url":"index.html"}})"},
    {"close_window", R"({"label":"broken"})"},
    {"stop_recording", R"({"path":"/tmp/r.wav"})"},
    {"stop_system_audio_recording", R"({"path":"/tmp/s.wav"})"},
    {"start_meeting_monitor", R"({"input":{"selectedApplicationIds":["zoom","teams"]}})"},
    {"open_meeting_monitor_permission_settings", R"({"kind":"microphone"})"},
    {"register_recording_shortcut", R"({"input":{"accelerator":"Ctrl+Shift+R","label":"Record"}})"},
    {"get_transcription_model_file_state", R"({"input":{"modelId":"a/b"}})"},
    {"show_macos_user_notification", R"({"title":"t","body":"b"})"},
    {"set_sentry_enabled", R"({"enabled":true})"},
    {"vantor_init", R"({"config":{"backend":"cpu"}})"},
    {"vantor_process", R"({"audioPath":"/tmp/a.wav","jsonPath":null})"},
    {"vantor_append_trace_log", R"({"message":"m"})"},
    {"vantor_stream_create", R"({"config":{"backend":"vulkan"}})"},
    {"vantor_stream_accept_waveform", R"({"input":{"sampleRate":16000,"samples":[0.25,-0.5]}})"},
    {"check_network_connectivity", R"({"input":{"probes":[]}})"},
    {"send_sentry_event", R"({"eventJson":"{}"})"},
    {"cancel_transcription_model_download", R"({"input":{"modelId":"a/b"}})"},
    {"transcode_audio", R"({"input":{"sourcePath":"a.wav","targetPath":"b.mp3","targetFormat":"mp3"}})"},
    {"download_transcription_model",
     R"({"input":{"modelId":"a/b","url":"https://example.invalid/m.zip","headers":{},"downloadName":"m.zip"}})"},
    {"check_app_update", R"({"input":{"endpoint":"https://example.invalid/update"}})"},
};

// The commands whose failures after their arguments reach the crash-report
// client, each once ("vantor_finalize", "vantor_stream_destroy" and
// "vantor_append_trace_log" report too, but succeed here: nothing to release,
// and a trace log the shell's own folder takes).
const std::set<std::string_view> reporting_commands = {
    "open_window", "close_window", "hide_main_window", "start_desktop_receive_mobile_file_service",
    "stop_desktop_receive_mobile_file_service", "restart_desktop_receive_mobile_file_service",
    "get_desktop_receive_mobile_file_service_status", "start_recording", "stop_recording",
    "stop_recording_to_bytes", "pause_recording", "resume_recording", "check_microphone_permission",
    "start_system_audio_recording", "stop_system_audio_recording", "stop_system_audio_recording_to_bytes",
    "pause_system_audio_recording", "resume_system_audio_recording", "open_meeting_monitor_permission_settings",
    "get_transcription_model_file_state", "vantor_init",
    "vantor_process", "vantor_stop", "vantor_stream_create",
    "vantor_stream_accept_waveform", "vantor_stream_process", "vantor_stream_get_result",
    "vantor_stream_get_buffer_info", "vantor_stream_input_finished", "vantor_stream_reset", "vantor_stream_stop",
    "cancel_transcription_model_download", "download_transcription_model",
    "check_app_update"};

// Every command is called twice with the same arguments, first with reporting off and then on. The
// first pass shows that nothing is sent while it is off and supplies the replies that the second
// must repeat. The second counts the reports for each name.
TEST_F(DispatchTest, FailuresReachTheCrashReportClientExactlyForTheReportingCommandsOnce) {
  bridge_.add_window("broken").fail_with = "window `broken` was destroyed";
  // No settings program to start: opening the settings fails.
  testing_support::TempDir no_programs;
  // With PATH naming an empty folder no settings program can be found, so
  // "open_meeting_monitor_permission_settings" fails in its body on any machine. The former value
  // returns when the test ends.
  testing_support::ScopedEnv path("PATH", no_programs.path().string());
  auto call_all = [&] {
    std::map<std::string, shell::Reply> replies;
    for (const auto& entry : command_table()) {
      // "exit_app" would ask the shell to exit, and "set_sentry_enabled" with true would switch
      // reporting on during the pass that needs it off.
      if (entry.name == "exit_app" || entry.name == "set_sentry_enabled") continue;  // change the run itself
      auto args = obtainable_arguments.find(entry.name);
      replies[std::string(entry.name)] =
          bridge_.call(std::string(entry.name), std::string(args == obtainable_arguments.end() ? "{}" : args->second));
    }
    return replies;
  };

  const auto unreported = call_all();
  EXPECT_TRUE(bridge_.sentry().reports().empty()) << "reporting is off";

  bridge_.set_reporting(true);
  const auto reported = call_all();
  for (const auto& [name, reply] : reported) {
    SCOPED_TRACE(name);
    const std::string text = error_text(reply);
    EXPECT_EQ(reply.ok, unreported.at(name).ok);
    EXPECT_EQ(text, error_text(unreported.at(name))) << "the reply does not depend on reporting";
    // Guards the argument table: an argument error is not reported, so a wrong entry there would
    // otherwise show up only as a puzzling count of 0.
    EXPECT_EQ(text.find("invalid args"), std::string::npos) << text;
    const int expected = reporting_commands.contains(name) ? 1 : 0;
    // Both directions are checked: a reporting command must be counted once, not twice by its
    // wrapper and its body, and any other command not at all. It asserts because the checks that
    // follow assume the count.
    ASSERT_EQ(bridge_.sentry().count(name), expected);
    if (expected == 1) {
      EXPECT_FALSE(reply.ok);
      for (const auto& report : bridge_.sentry().reports())
        if (report.command == name) {
          // The caller gets the full error text while the report gets the scrubbed one, so the
          // reply has to pass through the same scrubbing before the two can be compared.
          EXPECT_EQ(report.error_text, sentry::scrub_text(text));  // as sent: paths are scrubbed
        }
    }
  }
  // The loop looks only at names it called. An equal total also rules out a report filed under
  // some other name.
  EXPECT_EQ(bridge_.sentry().reports().size(), reporting_commands.size());
  // The monitor's thread ends before the environment changes back.
  EXPECT_TRUE(bridge_.call("stop_meeting_monitor", std::string("{}")).ok);
}

// Covers the three ways an argument can be unobtainable: the key is absent, its value has the
// wrong type, or the payload is raw bytes and so has no keys to look up. Reporting is on, so the
// empty list at the end shows that such failures stay with the caller.
TEST_F(DispatchTest, ArgumentErrorsAreNeverReported) {
  bridge_.set_reporting(true);
  EXPECT_EQ(error_text(bridge_.call("close_window", std::string("{}"))), missing("close_window", "label"));
  EXPECT_EQ(error_text(bridge_.call("close_window", std::string(R"({"label":5})"))),
            "invalid args `label` for command `close_window`: invalid type: integer `5`, expected a string");
  EXPECT_EQ(error_text(bridge_.call("stop_recording", std::string(R"({"path":7})"))),
            "invalid args `path` for command `stop_recording`: invalid type: integer `7`, expected a string");
  EXPECT_EQ(error_text(bridge_.call("vantor_init", std::vector<std::uint8_t>{0x7b, 0x7d})),
            "invalid args `config` for command `vantor_init`: command vantor_init expected a value for key config "
            "but the IPC call used a bytes payload");
  EXPECT_TRUE(bridge_.sentry().reports().empty());
}

// The second call gives "label" and "input" types that other commands would refuse. The reply is
// still the same, because a member is checked only when a handler reads it.
TEST_F(DispatchTest, MembersACommandDoesNotReadAreIgnored) {
  EXPECT_EQ(bridge_.call("is_recording", std::string(R"({"unexpected":1})")).json,
            bridge_.call("is_recording", std::string("{}")).json);
  EXPECT_EQ(bridge_.call("get_windows_gpu_capability", std::string(R"({"label":1,"input":[]})")).json,
            bridge_.call("get_windows_gpu_capability", std::string("{}")).json);
}

// A missing "jsonPath" and a null one both count as no path, but false is a type error and not a
// third way to leave it out. Reaching the "not initialized" text proves that the arguments were
// accepted.
TEST_F(DispatchTest, AnOptionalJsonPathMayBeMissingOrNullButAudioPathMayNot) {
  // Past the arguments: the body finds no engine instance.
  const std::string passed = "Vantor not initialized. Call vantor_init first.";
  EXPECT_EQ(error_text(bridge_.call("vantor_process", std::string(R"({"audioPath":"a.wav"})"))), passed);
  EXPECT_EQ(error_text(bridge_.call("vantor_process", std::string(R"({"audioPath":"a.wav","jsonPath":null})"))),
            passed);
  EXPECT_EQ(error_text(bridge_.call("vantor_process", std::string(R"({"audioPath":null})"))),
            "invalid args `audioPath` for command `vantor_process`: invalid type: null, expected a string");
  EXPECT_EQ(error_text(bridge_.call("vantor_process", std::string(R"({"audioPath":"a","jsonPath":false})"))),
            "invalid args `jsonPath` for command `vantor_process`: invalid type: boolean `false`, expected a string");
}

TEST_F(DispatchTest, AnInvalidMeetingMonitorInputIsRejectedBeforeTheMonitorIsLookedAt) {
  // The monitor's lock is held throughout: a handler that took it would hang.
  auto held = bridge_.shell().state().get<meeting_monitor::MeetingMonitorStateLock>().lock();
  // The lock must be obtained, not found poisoned, or the test would not show that the handler
  // keeps away from it. The command is synchronous and runs on this same thread, so nothing could
  // release the lock for it.
  ASSERT_TRUE(held.has_value());
  const std::string text =
      error_text(bridge_.call("start_meeting_monitor", std::string(R"({"input":{"selectedApplicationIds":["icq"]}})")));
  EXPECT_TRUE(text.starts_with("invalid args `input` for command `start_meeting_monitor`: ")) << text;
  EXPECT_NE(text.find("icq"), std::string::npos) << text;
}

// The slow call is made first and must be answered last. Its probe gets no answer and runs into
// the 800 ms timeout, the fast one connects to a listening port, and the synchronous command is
// answered while it is being invoked.
TEST_F(DispatchTest, AsyncRepliesReachTheirOwnCallsInTheOrderTheyFinish) {
  fakes::LoopbackBlackHole black_hole;
  fakes::LoopbackTcpListener listener;
  const std::string slow_probe = "127.0.0.1:" + std::to_string(black_hole.port());
  const std::string fast_probe = "127.0.0.1:" + std::to_string(listener.port());
  auto slow = bridge_.shell().invoke(
      "check_network_connectivity",
      fmt::format(R"({{"input":{{"probes":[{{"host":"127.0.0.1","port":{}}}],"timeoutMs":800}}}})", black_hole.port()));
  auto fast = bridge_.shell().invoke(
      "check_network_connectivity",
      fmt::format(R"({{"input":{{"probes":[{{"host":"127.0.0.1","port":{}}}],"timeoutMs":800}}}})", listener.port()));
  auto sync = bridge_.shell().invoke("show_macos_user_notification", std::string(R"({"title":"t","body":"b"})"));

  std::vector<std::string> order;
  std::optional<shell::Reply> slow_reply, fast_reply, sync_reply;
  struct Awaited {
    const char* name;
    std::future<shell::Reply>* future;
    std::optional<shell::Reply>* reply;
  };
  // The array order settles ties: replies found ready in the same poll are recorded as sync, fast,
  // slow. The slow one is apart from the others by its timeout.
  const std::array<Awaited, 3> awaited{
      {{"sync", &sync, &sync_reply}, {"fast", &fast, &fast_reply}, {"slow", &slow, &slow_reply}}};
  bridge_.shell().pump_until(
      [&] {
        for (const auto& a : awaited) {
          // The test for an empty reply comes first because get() can be called once on a future
          // and leaves it invalid, after which wait_for must not be called on it.
          if (!*a.reply && a.future->wait_for(0s) == std::future_status::ready) {
            order.push_back(a.name);
            *a.reply = a.future->get();
          }
        }
        return slow_reply && fast_reply && sync_reply;
      },
      5s);
  ASSERT_TRUE(slow_reply && fast_reply && sync_reply);
  EXPECT_EQ(order, (std::vector<std::string>{"sync", "fast", "slow"}));
  EXPECT_NE(fast_reply->json.find(R"("online":true,)"), std::string::npos) << fast_reply->json;
  // Each reply names the port that its own call probed, so two replies delivered to each other's
  // futures would fail here even if the order were right.
  EXPECT_NE(fast_reply->json.find(R"("attempted":[")" + fast_probe + R"("])"), std::string::npos) << fast_reply->json;
  EXPECT_NE(slow_reply->json.find(R"("online":false,)"), std::string::npos) << slow_reply->json;
  EXPECT_NE(slow_reply->json.find(R"("error":")" + slow_probe + R"(: timeout")"), std::string::npos) << slow_reply->json;
}

}  // namespace
}  // namespace tavro::bridge
