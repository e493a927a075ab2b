// The batch engine commands through the dispatcher, against the built engine
// library (tone back end) in a folder of the test's own.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "bindings/vantor/state.h"
#include "bridge/testing/bridge_shell.h"
#include "bridge/testing/engine_home.h"
#include "fixtures.h"
#include "tests/support/log_capture.h"

namespace tavro::bridge {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::EngineHome;
using testing_support::error_text;
using testing_support::find_line;
using testing_support::LogCapture;
using testing_support::ScopedEnv;

// The log target the tests filter by, so that lines from other parts of the program do not count.
constexpr const char* kCommandsTarget = "tavrodesktop_lib::bindings::vantor::commands";

std::string quoted(const std::string& text) { return testing_support::json_string(text); }

// The value after "handle=" in a trace line.
std::string handle_in(const std::string& line) {
  // The 7 is the length of "handle=". From "run enter handle=12 x" this gives "12"; with no space
  // after the handle, the rest of the line is taken. The line must contain "handle=".
  const auto at = line.find("handle=") + 7;
  return line.substr(at, line.find(' ', at) - at);
}

// Builds the JSON arguments by joining text, so what a caller passes in has to be valid JSON at
// the place where it lands.
class BatchCommandsTest : public testing_support::EngineCommandsTest {
 protected:
  // "vantor_init" with the tone model and `extra` members of the config.
  shell::Reply init(const std::string& extra = "") {
    // extra follows the last member directly, so it must begin with a comma, as in
    // ,"numSpeakers":0.
    return bridge_.call("vantor_init", R"({"config":{"backend":"cpu","whisperModelPath":)" +
                                           quoted(EngineHome::tone_model()) + extra + "}}");
  }
  // A WAV of tone words: "alpha" (250 Hz), then "bravo" in the second voice (1150 Hz).
  fs::path speech_fixture() {
    const fs::path wav = home_.exe_dir() / "words.wav";
    ::vantor::testing::make_tone_wav(wav, {{0, 0.2}, {250, 0.3}, {0, 0.6}, {1150, 0.3}, {0, 0.3}});
    return wav;
  }
  // json_path is inserted as it stands: either the bare word null or a path that has already been
  // through quoted().
  shell::Reply process(const fs::path& audio, const std::string& json_path = "null") {
    return bridge_.call("vantor_process", R"({"audioPath":)" + quoted(audio.string()) + R"(,"jsonPath":)" + json_path + "}");
  }
};

TEST_F(BatchCommandsTest, InitProcessFinalizeRepliesWithTheDataAndDiarization) {
  bridge_.set_reporting(true);
  const auto ready = init();
  ASSERT_TRUE(ready.ok) << ready.json;
  // The reply is itself a JSON string, which is why the expected text includes the quotes.
  EXPECT_EQ(ready.json, R"("Vantor initialized successfully")");

  const fs::path audio = speech_fixture();
  const auto reply = process(audio);
  ASSERT_TRUE(reply.ok) << reply.json;
  const auto result = nlohmann::json::parse(reply.json);
  EXPECT_EQ(result["success"], true);
  EXPECT_TRUE(result["error"].is_null());
  EXPECT_TRUE(result["errorCode"].is_null());
  // "data" and "diarization" are strings that hold JSON, so each needs a second parse after that
  // of the reply.
  const auto data = nlohmann::json::parse(result["data"].get<std::string>());
  // This has to be an ASSERT, because the lines after it index both segments.
  ASSERT_EQ(data["segments"].size(), 2u) << data.dump();
  EXPECT_EQ(data["segments"][0]["text"], "alpha");
  EXPECT_EQ(data["segments"][1]["text"], "bravo");
  const auto diarization = nlohmann::json::parse(result["diarization"].get<std::string>());
  // The two words are in different voices, hence two speakers.
  EXPECT_EQ(diarization["speakers"], 2);

  const auto finalized = bridge_.call("vantor_finalize", "{}");
  EXPECT_TRUE(finalized.ok);
  EXPECT_EQ(finalized.json, "null");
  // Finalize leaves the state object in place and empties only its instance slot.
  EXPECT_EQ(**bridge_.shell().state().get<vantor::VantorState>().instance.lock(), nullptr);
  EXPECT_TRUE(bridge_.sentry().reports().empty());

  const auto lines = log_.messages(kCommandsTarget);
  // Paths that were not given are logged as nothing after the equals sign, while the absent
  // numbers and switches are logged as None.
  EXPECT_TRUE(find_line(lines, "[vantor-ipc] init start backend=Cpu exeDir=" + home_.exe_dir().string() +
                                   " pluginBackendDir= whisper=" + EngineHome::tone_model() + " vad= "));
  EXPECT_TRUE(find_line(lines, "numSpeakers=None speakerPost=None"));
  EXPECT_TRUE(find_line(lines, "[vantor-ipc] process request audioPath=" + audio.string() + " jsonPath="));
  EXPECT_TRUE(find_line(lines, "[vantor-ipc] process done success=true elapsedMs="));
  EXPECT_TRUE(find_line(lines, "[vantor-ipc] finalize done"));

  // The engine's steps in the trace log, in order, and the handle finalised at the end.
  const auto trace = home_.trace_lines();
  // Each search begins one line after the previous match. A step found at index 4 makes the next
  // search start at 5, so the steps must come in this order, though other lines may stand between
  // them.
  std::size_t at = 0;
  for (const char* step : {"new start backend=Cpu", "stdio redirect enabled", "load dll start path=", "load dll done",
                           "new done backend=Cpu elapsedMs=", "initialize start whisper=", "config_init enter",
                           "native init leave code=0", "initialize done success=true", "run enter handle=",
                           "run leave code=0", "read_response leave", "free_response leave", "run done success=true",
                           "drop finalize enter handle=", "drop finalize leave"}) {
    auto found = find_line(trace, step, at);
    ASSERT_TRUE(found) << step;
    at = *found + 1;
  }
  // The engine's console line went to the instance's stdio log.
  const auto stdio = home_.logs("vantor-native-stdio-");
  // One init means one instance, and so one stdio log.
  ASSERT_EQ(stdio.size(), 1u);
  EXPECT_NE(testing_support::read_text(stdio[0]).find("[vantor] run done backend=tone"), std::string::npos);
}

TEST_F(BatchCommandsTest, TheJsonPathGetsTheDataAndTheRunLogHearsTheEngine) {
  ASSERT_TRUE(init().ok);
  const fs::path out = home_.exe_dir() / "out.json";
  // The path goes in as a JSON string; the file must then hold the same text as the "data" member
  // of the reply, byte for byte.
  const auto reply = process(speech_fixture(), quoted(out.string()));
  ASSERT_TRUE(reply.ok);
  const auto result = nlohmann::json::parse(reply.json);
  EXPECT_EQ(testing_support::read_text(out), result["data"].get<std::string>());
  const auto run_logs = home_.logs("vantor-native-run-");
  ASSERT_EQ(run_logs.size(), 1u);
  const std::string run_log = testing_support::read_text(run_logs[0]);
  EXPECT_NE(run_log.find(" tavro native run log initialized\n"), std::string::npos);
  EXPECT_NE(run_log.find(" native level=1 run start backend=tone"), std::string::npos) << run_log;
}

// Process and stop need an instance and fail without one. Finalize succeeds with nothing to
// release, and its row is there twice to show that it can be repeated.
TEST_F(BatchCommandsTest, CommandsWithoutAnInstanceAnswerTheirTextsAndAreReported) {
  bridge_.set_reporting(true);
  const struct {
    const char* command;
    const char* args;
    bool ok;
    const char* answer;
  } cases[] = {
      {"vantor_process", R"({"audioPath":"/x.wav"})", false, "Vantor not initialized. Call vantor_init first."},
      {"vantor_stop", "{}", false, "Vantor stop failed: no active handle"},
      {"vantor_finalize", "{}", true, "null"},
      {"vantor_finalize", "{}", true, "null"},
  };
  for (const auto& c : cases) {
    const auto reply = bridge_.call(c.command, c.args);
    EXPECT_EQ(reply.ok, c.ok) << c.command;
    // A success is compared as raw JSON, so null is the bare word; a failure is compared by the
    // text inside its JSON string.
    EXPECT_EQ(c.ok ? reply.json : error_text(reply), c.answer) << c.command;
  }
  // One report for each failed command and none for finalize, which did not fail.
  EXPECT_EQ(bridge_.sentry().count("vantor_process"), 1);
  EXPECT_EQ(bridge_.sentry().count("vantor_stop"), 1);
  EXPECT_EQ(bridge_.sentry().count("vantor_finalize"), 0);
  // Both finalize calls wrote both their lines.
  const auto lines = log_.messages(kCommandsTarget);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "[vantor-ipc] finalize done"), 2);
}

TEST_F(BatchCommandsTest, ArgumentErrorsAreRepliedWithoutAReportOrALogLine) {
  bridge_.set_reporting(true);
  // The rows cover a missing config, a config without a backend, a missing path, a number where a
  // text belongs, and a missing message.
  const struct {
    const char* command;
    const char* args;
  } cases[] = {
      {"vantor_init", "{}"},
      {"vantor_init", R"({"config":{"whisperModelPath":"x"}})"},
      {"vantor_process", "{}"},
      {"vantor_process", R"({"audioPath":7})"},
      {"vantor_append_trace_log", "{}"},
  };
  for (const auto& c : cases) {
    const auto reply = bridge_.call(c.command, c.args);
    EXPECT_FALSE(reply.ok) << c.command;
    // Only the common beginning is compared, since the rest differs from row to row.
    EXPECT_TRUE(error_text(reply).starts_with("invalid args `")) << error_text(reply);
  }
  // Unlike the missing instance in the test before, a bad argument is answered without a report.
  // The init rows also fail before a run log is opened.
  EXPECT_TRUE(bridge_.sentry().reports().empty());
  EXPECT_TRUE(log_.messages(kCommandsTarget).empty());
  EXPECT_TRUE(home_.logs("vantor-native-run-").empty());
}

TEST_F(BatchCommandsTest, ASecondInitWhileTheFirstLoadsIsRefusedAndBothLeaveARunLog) {
  bridge_.set_reporting(true);
  // Set before the first init because the engine reads it on creation. It stays set to the end, so
  // the last init is slowed too; 3000 ms still fits within the 10 seconds that call allows.
  ScopedEnv slow("VANTOR_TEST_INIT_DELAY_MS", "3000");
  auto first = start("vantor_init", R"({"config":{"backend":"vulkan","whisperModelPath":)" +
                                        quoted(EngineHome::tone_model()) + "}}");
  // Waits until the first init is inside the engine. Without this the second could arrive before
  // the first had begun, and nothing would be refused.
  ASSERT_TRUE(wait_for_trace("native init enter"));
  const auto second = init();
  EXPECT_EQ(error_text(second), "Initialization already in progress");
  // The one report belongs to the refused call; the first init is still loading.
  EXPECT_EQ(bridge_.sentry().count("vantor_init"), 1);
  const auto first_reply = wait(first);
  EXPECT_TRUE(first_reply.ok) << first_reply.json;
  // Two logs for two calls: the refused init opened one as well.
  EXPECT_EQ(home_.logs("vantor-native-run-").size(), 2u);
  // The flag is down again once the first has answered.
  EXPECT_TRUE(init().ok);
  // The third init found the instance left by the first, so it had something to replace.
  EXPECT_TRUE(find_line(log_.messages(kCommandsTarget), "[vantor-ipc] replacing existing vantor instance"));
}

TEST_F(BatchCommandsTest, StopReachesARunningProcessWhichEndsStoppedInItsResult) {
  bridge_.set_reporting(true);
  // 60 seconds is longer than the 30 that wait allows below, so a reply in time can only mean that
  // stop cut the run short.
  ScopedEnv slow("VANTOR_TEST_RUN_DELAY_MS", "60000");
  ASSERT_TRUE(init().ok);
  auto running = start("vantor_process", R"({"audioPath":)" + quoted(speech_fixture().string()) + "}");
  // The run must have entered the engine before stop is sent, so that stop has a running process
  // to reach.
  ASSERT_TRUE(wait_for_trace("run enter handle="));
  const auto stopped = bridge_.call("vantor_stop", "{}");
  EXPECT_TRUE(stopped.ok) << stopped.json;
  const auto reply = wait(running);
  // The command itself succeeds; that the run was stopped is told by the members of its result.
  ASSERT_TRUE(reply.ok) << reply.json;
  const auto result = nlohmann::json::parse(reply.json);
  EXPECT_EQ(result["success"], false);
  EXPECT_EQ(result["error"], "Runtime error: Stopped");
  EXPECT_EQ(result["errorCode"], "stopped");
  EXPECT_TRUE(result["data"].is_null());
  EXPECT_TRUE(bridge_.sentry().reports().empty());  // a failed run is a reply, not a failure
  EXPECT_TRUE(find_line(log_.messages(kCommandsTarget), "[vantor-ipc] stop done success=true elapsedMs="));
  // The instance stays usable.
  EXPECT_TRUE(find_line(home_.trace_lines(), "run done success=false"));
  // Stop ends the run but does not release the instance, unlike finalize.
  EXPECT_EQ(**bridge_.shell().state().get<vantor::VantorState>().instance.lock() != nullptr, true);
}

TEST_F(BatchCommandsTest, InitDuringARunReplacesTheInstanceAndTheOldOneIsFinalisedAfterTheRun) {
  {
    // Only the first instance is slow; long enough for the second init to
    // be done while its run still waits, even on a loaded machine.
    ScopedEnv slow("VANTOR_TEST_RUN_DELAY_MS", "4000");
    ASSERT_TRUE(init().ok);
  }
  const fs::path audio = speech_fixture();
  auto running = start("vantor_process", R"({"audioPath":)" + quoted(audio.string()) + "}");
  ASSERT_TRUE(wait_for_trace("run enter handle="));
  // Remembers which instance the slow run uses. The wait above has already seen the line, so the
  // search finds it.
  const std::string old_handle = handle_in(home_.trace_lines()[*find_line(home_.trace_lines(), "run enter handle=")]);

  // The delay variable is gone by now, so the new instance runs at normal speed.
  ASSERT_TRUE(init().ok);
  EXPECT_FALSE(find_line(home_.trace_lines(), "drop finalize enter"));  // the run still holds the old one
  const auto reply = wait(running);
  ASSERT_TRUE(reply.ok);
  EXPECT_EQ(nlohmann::json::parse(reply.json)["success"], true);

  // Read once after the reply, so that both indexes below refer to the same list of lines.
  const auto trace = home_.trace_lines();
  const auto run_leave = find_line(trace, "run leave code=0");
  const auto dropped = find_line(trace, "drop finalize enter handle=");
  ASSERT_TRUE(run_leave && dropped);
  // A larger index is a later line: the old handle was released only after its run had left the
  // engine.
  EXPECT_GT(*dropped, *run_leave);
  EXPECT_EQ(handle_in(trace[*dropped]), old_handle);
  // The next run uses the new instance: another handle.
  ASSERT_TRUE(process(audio).ok);
  const auto later = home_.trace_lines();
  // Starting after the end of the first run skips that run's own "run enter" line, which would
  // otherwise be found again.
  const auto second_run = find_line(later, "run enter handle=", *run_leave + 1);
  ASSERT_TRUE(second_run);
  EXPECT_NE(handle_in(later[*second_run]), old_handle);
}

TEST_F(BatchCommandsTest, FinalizeDuringARunAnswersAtOnceAndTheHandleIsFinalisedWhenTheRunEnds) {
  ScopedEnv slow("VANTOR_TEST_RUN_DELAY_MS", "3000");
  ASSERT_TRUE(init().ok);
  auto running = start("vantor_process", R"({"audioPath":)" + quoted(speech_fixture().string()) + "}");
  ASSERT_TRUE(wait_for_trace("run enter handle="));
  // Finalize takes the instance out of the state, but the run keeps its own hold on it. The reply
  // therefore comes while the run goes on, and the trace shows no release yet.
  EXPECT_TRUE(bridge_.call("vantor_finalize", "{}").ok);
  EXPECT_FALSE(find_line(home_.trace_lines(), "drop finalize enter"));
  EXPECT_EQ(nlohmann::json::parse(wait(running).json)["success"], true);
  EXPECT_TRUE(find_line(home_.trace_lines(), "drop finalize enter"));
  // words.wav still exists from the run above, so the refusal is about the missing instance and
  // not about the file.
  EXPECT_EQ(error_text(process(home_.exe_dir() / "words.wav")), "Vantor not initialized. Call vantor_init first.");
}

TEST_F(BatchCommandsTest, EngineCodesBecomeTheirTexts) {
  bridge_.set_reporting(true);
  {
    // The value names an engine function and the code it is to return; here init gives -3, which
    // is answered as "Invalid model".
    ScopedEnv fail("VANTOR_TEST_FAIL", "vantor_init=-3");
    EXPECT_EQ(error_text(init()), "Initialization failed: Invalid model");
    EXPECT_EQ(bridge_.sentry().count("vantor_init"), 1);
    EXPECT_TRUE(find_line(home_.trace_lines(), "initialize done success=false elapsedMs="));
  }
  // Each row pairs a forced return code with the message and the short code expected in the
  // result.
  const struct {
    const char* fail;
    const char* error;
    const char* code;
  } runs[] = {
      {"vantor_run=3", "Runtime error: Runtime error", "runtime"},  // outside the table: read as -5
      {"vantor_run=-6", "Runtime error: Failed to read audio", "readAudio"},
      {"vantor_run=-8", "Runtime error: Buffer full", "bufferFull"},
  };
  for (const auto& r : runs) {
    // The variable is set before init because the engine picks it up on creation, so each row
    // needs an instance of its own.
    ScopedEnv fail("VANTOR_TEST_FAIL", r.fail);
    ASSERT_TRUE(init().ok);
    // none.wav was not made by this test, yet only the -6 row expects the text about reading
    // audio: the forced code decides the answer.
    const auto result = nlohmann::json::parse(process(home_.exe_dir() / "none.wav").json);
    EXPECT_EQ(result["success"], false) << r.fail;
    EXPECT_EQ(result["error"], r.error) << r.fail;
    EXPECT_EQ(result["errorCode"], r.code) << r.fail;
  }
  // The trace keeps the raw 3, although the reply shows it as a plain runtime error.
  EXPECT_TRUE(find_line(home_.trace_lines(), "run leave code=3 "));
  // A failed init left the instance before it alone.
  EXPECT_NE(**bridge_.shell().state().get<vantor::VantorState>().instance.lock(), nullptr);
}

TEST_F(BatchCommandsTest, AnEmptyResultIsNullData) {
  ScopedEnv empty("VANTOR_TEST_EMPTY_RESULTS", "1");
  ASSERT_TRUE(init().ok);
  const auto result = nlohmann::json::parse(process(speech_fixture()).json);
  // A run without output still counts as a success; the trace line below confirms that both parts
  // had zero bytes, and the reply shows them as null and not as empty strings.
  EXPECT_EQ(result["success"], true);
  EXPECT_TRUE(result["data"].is_null());
  EXPECT_TRUE(result["diarization"].is_null());
  EXPECT_TRUE(find_line(home_.trace_lines(), "read_response leave dataBytes=0 diarizationBytes=0"));
}

TEST_F(BatchCommandsTest, TheRecordDumpShowsOnlyTheGivenFieldsWritten) {
  const fs::path dump = home_.exe_dir() / "dump.jsonl";
  // Set before both inits, so that each of them adds a line to the dump.
  ScopedEnv hook("VANTOR_TEST_RECORD_DUMP", dump.string());
  // One call covers the cases that are easily confused: a blank text, a zero, a false and an
  // explicit null, next to a path that is really given.
  ASSERT_TRUE(init(R"(,"language":"   ","numSpeakers":0,"speakerPost":false,"vadModelPath":)" +
                   quoted(home_.exe_dir() / "runtime-models/ggml-silero-v6.2.0.bin") + R"(,"enablePunctuation":null)")
                  .ok);
  ASSERT_TRUE(init(R"(,"punctuationThreads":3,"useWhisperGpu":true,"punctuationOnnxProvider":"cuda")").ok);
  std::ifstream in(dump);
  std::string first, second;
  // The lines are in the order of the calls: the first is from the init with the blank language,
  // the second from the one with the punctuation settings.
  std::getline(in, first);
  std::getline(in, second);
  const auto a = nlohmann::json::parse(first), b = nlohmann::json::parse(second);
  EXPECT_EQ(a["record"], "VantorConfig");
  // A blank text keeps the default, 0 is written, absent and null are not.
  EXPECT_EQ(a["changedFields"], nlohmann::json({"whisperModelPath", "numSpeakers", "speakerPost", "vadModelPath"}));
  EXPECT_TRUE(a["language"].is_null());
  EXPECT_EQ(a["numSpeakers"], 0);
  // Switches are stored as integers. false was given and counts as changed with 0, whereas
  // enablePunctuation is 0 without being listed, because null leaves it alone.
  EXPECT_EQ(a["speakerPost"], 0);
  EXPECT_EQ(a["enablePunctuation"], 0);
  EXPECT_EQ(a["changedEngineBytes"], nlohmann::json::array());
  // The second record lists nothing from the first init: each one starts again from the defaults.
  EXPECT_EQ(b["changedFields"],
            nlohmann::json({"whisperModelPath", "useWhisperGpu", "punctuationThreads", "punctuationOnnxProvider"}));
  EXPECT_EQ(b["numSpeakers"], -1);  // the engine's default
  EXPECT_EQ(b["punctuationThreads"], 3);
  EXPECT_EQ(b["punctuationOnnxProvider"], "cuda");
  EXPECT_EQ(b["changedEngineBytes"], nlohmann::json::array());
}

TEST_F(BatchCommandsTest, ATextWithANulCharacterIsRefused) {
  const auto reply = bridge_.call("vantor_init", R"({"config":{"backend":"cpu","language":"e\u0000n"}})");
  EXPECT_EQ(error_text(reply), "Invalid UTF-8 string");
}

TEST_F(BatchCommandsTest, APluginBackendDirOutsideThePluginsFolderIsRefusedBeforeAnythingLoads) {
  bridge_.set_reporting(true);
  const fs::path outside = home_.exe_dir() / "elsewhere";
  fs::create_directories(outside / "bin");
  // A real library is put in the outside folder, so a refusal must come from where the folder lies
  // and not from a missing file.
  fs::copy_file(home_.backend_dir() / "bin/libvantor.so", outside / "bin/libvantor.so");
  fs::create_directory_symlink(outside, home_.exe_dir() / "link-out");
  // "plugins" is itself a link and the message names the folder it resolves to, so the expected
  // text needs the canonical path.
  const std::string plugins = fs::canonical(home_.plugins()).string();
  // Five ways to point elsewhere: a direct path, a climb out with "..", a link that leads outside,
  // a system folder and a relative path.
  const std::string cases[] = {
      outside.string(),
      (home_.plugins() / "../elsewhere").string(),
      (home_.exe_dir() / "link-out").string(),
      "/usr/lib",
      "relative/dir",
  };
  for (const std::string& dir : cases) {
    const auto reply = init(R"(,"pluginBackendDir":)" + quoted(dir));
    // The message ends with the folder as the caller wrote it, not in resolved form.
    EXPECT_EQ(error_text(reply), "Failed to load library: pluginBackendDir must lie inside " + plugins + ": " + dir);
  }
  // Every refusal is reported, so the count equals the number of rows, five.
  EXPECT_EQ(bridge_.sentry().count("vantor_init"), std::size(cases));
  EXPECT_TRUE(home_.logs("vantor-native-stdio-").empty());  // the loader never began
  EXPECT_FALSE(find_line(home_.trace_lines(), "load dll start"));

  // Inside the plugins folder: the folder, the library file, a missing folder.
  ASSERT_TRUE(init(R"(,"pluginBackendDir":)" + quoted(home_.backend_dir().string())).ok);
  ASSERT_TRUE(init(R"(,"pluginBackendDir":)" + quoted((home_.backend_dir() / "bin/libvantor.so").string())).ok);
  const std::string missing = fs::canonical(home_.plugins()).string() + "/vantor/missing";
  // A missing folder inside "plugins" passes the location check and fails later, when the library
  // is looked for. This message shows the resolved path, unlike the refusals above.
  EXPECT_EQ(error_text(init(R"(,"pluginBackendDir":)" + quoted((home_.plugins() / "vantor/missing").string()))),
            "Failed to load library: vantor DLL not found under backend dir: " + missing);
  // Blank is the default folder.
  EXPECT_TRUE(init(R"(,"pluginBackendDir":"  ")").ok);
}

TEST_F(BatchCommandsTest, AppendTraceLogWritesOneLine) {
  // The carriage return and the line feed each become one space, so "a\r\nb" is logged as "a  b"
  // with two spaces and stays on one line. The check is on the end of the line because other text
  // precedes the message.
  const auto reply = bridge_.call("vantor_append_trace_log", R"({"message":"a\r\nb"})");
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.json, "null");
  const auto lines = home_.trace_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with(" a  b"));
}

// The test shell is given only a data folder and a logs folder, so the resource folder is unknown
// and the command answers with an error. Reporting is on, which shows that this error is not
// reported.
TEST_F(BatchCommandsTest, RuntimeResourcesNeedTheResourceFolder) {
  bridge_.set_reporting(true);
  const auto reply = bridge_.call("get_transcription_runtime_resources", "{}");
  EXPECT_EQ(error_text(reply), "Failed to resolve app resource dir: the resource folder is not known");
  EXPECT_TRUE(bridge_.sentry().reports().empty());
}

}  // namespace
}  // namespace tavro::bridge
