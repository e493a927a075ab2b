// The stream commands through the dispatcher, against the built engine
// library (tone back end) in a folder of the test's own.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "audio_file.h"
#include "bindings/vantor/state.h"
#include "bridge/testing/engine_home.h"
#include "fixtures.h"

namespace tavro::bridge {
namespace {

namespace fs = std::filesystem;
using testing_support::EngineHome;
using testing_support::error_text;
using testing_support::find_line;
using testing_support::json_string;
using testing_support::ScopedEnv;

// Compared as a whole with the error reply, so any change to the wording in the engine binding has
// to be made here too.
constexpr const char* kNoStream = "Vantor stream not initialized. Call vantor_stream_create first.";

// The samples of a tone fixture, at 16 kHz.
std::vector<float> tone_samples(const fs::path& dir, const std::vector<::vantor::testing::TonePiece>& pieces) {
  ::vantor::testing::make_tone_wav(dir / "stream.wav", pieces);
  // Every call writes to the same file name. The samples are read into memory at once, so a later
  // call in the same test does not disturb earlier ones.
  return *::vantor::read_audio_file(dir / "stream.wav");
}

// Takes a pointer and a count so that `feed` can send slices without copying them. One sample of
// 0.5 gives {"input":{"sampleRate":16000,"samples":[0.5],"tryMode":false}}; a count of zero gives
// an empty list. The doubled braces in the format string stand for single ones.
std::string accept_args(const float* samples, std::size_t count, bool try_mode, int rate = 16000) {
  std::string list = "[";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) list += ',';
    list += fmt::format("{}", samples[i]);
  }
  return fmt::format(R"({{"input":{{"sampleRate":{},"samples":{}],"tryMode":{}}}}})", rate, list,
                     try_mode ? "true" : "false");
}

// Adds short forms of the stream calls to the engine fixture. The helpers that return values use
// EXPECT rather than ASSERT, because a fatal gtest assertion can only stand in a function
// returning void; a failure inside them is recorded and the test goes on.
class StreamCommandsTest : public testing_support::EngineCommandsTest {
 protected:
  // `extra` is spliced in right after the model path, so it must be empty or start with a comma,
  // as in `,"sampleRate":22050`.
  shell::Reply create(const std::string& extra = "") {
    return bridge_.call("vantor_stream_create", R"({"config":{"backend":"cpu","whisperModelPath":)" +
                                                    json_string(EngineHome::tone_model()) + extra + "}}");
  }
  shell::Reply call(const char* command) { return bridge_.call(command, "{}"); }
  // Sends the samples in batches of 8000 as the front end does: accept,
  // process, buffer info and result after each.
  nlohmann::json feed(const std::vector<float>& samples) {
    nlohmann::json result;
    // The result is overwritten on each round, so the caller gets the reply to the last batch
    // only. With no samples the loop does not run and a JSON null comes back.
    for (std::size_t at = 0; at < samples.size(); at += 8000) {
      const std::size_t n = std::min<std::size_t>(8000, samples.size() - at);
      const auto accepted = bridge_.call("vantor_stream_accept_waveform", accept_args(samples.data() + at, n, false));
      EXPECT_EQ(accepted.json, "null") << error_text(accepted);
      EXPECT_EQ(call("vantor_stream_process").json, "null");
      EXPECT_TRUE(call("vantor_stream_get_buffer_info").ok);
      result = get_result();
    }
    return result;
  }
  nlohmann::json get_result() {
    const auto reply = call("vantor_stream_get_result");
    EXPECT_TRUE(reply.ok) << reply.json;
    // A failed reply is already recorded by the line above; an empty object is parsed in its place
    // so that the error text is not taken for a result.
    return nlohmann::json::parse(reply.ok ? reply.json : "{}");
  }
  static nlohmann::json detail(const nlohmann::json& result) {
    // The `json` field is a string that itself holds JSON, so it needs a second parse to reach the
    // segment lists.
    return nlohmann::json::parse(result["json"].get<std::string>());
  }
};

TEST_F(StreamCommandsTest, CallsBeforeCreateAnswerTheTextAndAreReported) {
  bridge_.set_reporting(true);
  // These six need no arguments and can share one loop. `vantor_stream_accept_waveform` is tried
  // separately below, because its input has to be readable before the missing stream is noticed.
  const char* commands[] = {"vantor_stream_process",        "vantor_stream_get_result", "vantor_stream_get_buffer_info",
                            "vantor_stream_input_finished", "vantor_stream_reset",      "vantor_stream_stop"};
  for (const char* command : commands) {
    EXPECT_EQ(error_text(call(command)), kNoStream) << command;
    // Exactly one report is expected under the name that was called, which also holds for stop
    // although it shares its handler with reset.
    EXPECT_EQ(bridge_.sentry().count(command), 1) << command;
  }
  const float one = 0.0f;
  EXPECT_EQ(error_text(bridge_.call("vantor_stream_accept_waveform", accept_args(&one, 1, false))), kNoStream);
  EXPECT_EQ(bridge_.sentry().count("vantor_stream_accept_waveform"), 1);
  // Destroy without a stream is no failure, twice.
  EXPECT_EQ(call("vantor_stream_destroy").json, "null");
  EXPECT_EQ(call("vantor_stream_destroy").json, "null");
  EXPECT_EQ(bridge_.sentry().count("vantor_stream_destroy"), 0);
  EXPECT_TRUE(home_.trace_lines().empty());  // no blocking work was started
}

TEST_F(StreamCommandsTest, AStreamGivesPartialThenFinalTextEndpointAndResetsThenGoesAway) {
  const auto created = create();
  ASSERT_TRUE(created.ok) << created.json;
  EXPECT_EQ(created.json, R"("Vantor stream created successfully")");

  // The expected words in this file show how the tone back end answers: the piece with 250 is
  // heard as "alpha", 450 as "charlie" and 650 as "echo".
  const auto speech = tone_samples(home_.exe_dir(), {{0, 0.2}, {250, 0.3}, {0, 0.1}, {450, 0.6}});
  const auto partial = feed(speech);
  EXPECT_EQ(partial["text"], "alpha charlie");
  EXPECT_EQ(partial["isEndpoint"], false);
  EXPECT_EQ(partial["isFinal"], false);
  // While speech is still going on, the whole text sits in one unconfirmed segment; the same words
  // move to the confirmed list once the silence below has ended the segment.
  EXPECT_EQ(detail(partial)["unconfirmed_segments"].size(), 1u);
  EXPECT_TRUE(detail(partial)["confirmed_segments"].empty());

  // 32000 zero samples are two seconds of silence at 16 kHz, sent as four batches. They add no
  // words but bring the endpoint.
  const auto ended = feed(std::vector<float>(16000 * 2, 0.0f));
  EXPECT_EQ(ended["text"], "alpha charlie");
  EXPECT_EQ(ended["isEndpoint"], true);
  EXPECT_EQ(detail(ended)["confirmed_segments"][0]["text"], "alpha charlie");

  const auto info = nlohmann::json::parse(call("vantor_stream_get_buffer_info").json);
  EXPECT_EQ(info["enabled"], true);
  EXPECT_EQ(info["capacityMs"], 5000);
  // The count covers both feeds, the speech and the 32000 silent samples. Processed must equal
  // accepted and the queue must be empty, so the worker has caught up by the time this is asked.
  EXPECT_EQ(info["acceptedSamples"], speech.size() + 32000);
  EXPECT_EQ(info["processedSamples"], info["acceptedSamples"]);
  EXPECT_EQ(info["queuedAudioMs"], 0);
  EXPECT_EQ(info["workerBusy"], false);

  EXPECT_EQ(call("vantor_stream_reset").json, "null");
  const auto fresh = get_result();
  // A reset moves on to the next segment number, which tells a fresh empty result from the old
  // one.
  EXPECT_EQ(fresh["segmentId"], ended["segmentId"].get<int>() + 1);
  EXPECT_TRUE(fresh["text"].is_null());  // an empty text comes back as none
  EXPECT_EQ(fresh["isEndpoint"], false);

  // Stop is reset under another name: the stream stays and works on.
  EXPECT_EQ(call("vantor_stream_stop").json, "null");
  feed(tone_samples(home_.exe_dir(), {{650, 0.3}, {0, 0.2}}));
  // The end of input is announced first and processed afterwards; only then is the result expected
  // to be final. The earlier partial result had `isFinal` false.
  EXPECT_EQ(call("vantor_stream_input_finished").json, "null");
  EXPECT_EQ(call("vantor_stream_process").json, "null");
  const auto last = get_result();
  EXPECT_EQ(last["isFinal"], true);
  EXPECT_EQ(last["text"], "echo");

  EXPECT_EQ(call("vantor_stream_destroy").json, "null");
  EXPECT_EQ(call("vantor_stream_destroy").json, "null");
  // The stream is gone from the state after destroy, so this gives the same answer as before the
  // first create.
  EXPECT_EQ(error_text(call("vantor_stream_get_result")), kNoStream);

  // Every call left its trace line.
  const auto trace = home_.trace_lines();
  // The length 13 is that of "alpha charlie": five letters, a space and seven letters. `find_line`
  // looks for pieces of lines, so values that vary, such as the handle, are left off the end.
  for (const char* line : {"stream new start backend=Cpu", "stream new done backend=Cpu", "stream create done handle=",
                           "stream accept tryMode=false sampleRate=16000 sampleCount=8000 success=true error=",
                           "stream process success=true error=", "stream get_result success=true textLen=13",
                           "isFinal=false isEndpoint=false", "stream buffer success=true acceptedSamples="})
    EXPECT_TRUE(find_line(trace, line)) << line;
  EXPECT_FALSE(find_line(trace, "load dll start"));
}

TEST_F(StreamCommandsTest, TheTryingAcceptReportsAFullBuffer) {
  bridge_.set_reporting(true);
  ScopedEnv slow("VANTOR_TEST_WORKER_DELAY_MS", "20000");  // the worker sits on its first batch
  // A capacity of 1000 ms is 16000 samples at 16 kHz, so a single batch fills the queue. The
  // worker takes the first batch, the second fills the queue and the third finds no room.
  ASSERT_TRUE(create(R"(,"asyncBufferCapacityMs":1000)").ok);
  const std::vector<float> second(16000, 0.0f);
  ASSERT_EQ(bridge_.call("vantor_stream_accept_waveform", accept_args(second.data(), 16000, true)).json, "null");
  // Asked until the worker holds the batch (each answer takes a round trip).
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Without this wait the first batch could still be in the queue, and the second would be refused
  // instead of the third. The limit of ten seconds lies within the worker's delay of 20000 ms, so
  // the worker is still held when the loop ends.
  for (;;) {
    const auto info = nlohmann::json::parse(call("vantor_stream_get_buffer_info").json);
    if (info["workerBusy"] == true && info["queuedAudioMs"] == 0) break;
    ASSERT_LT(std::chrono::steady_clock::now(), until);
  }
  ASSERT_EQ(bridge_.call("vantor_stream_accept_waveform", accept_args(second.data(), 16000, true)).json, "null");
  const auto full = bridge_.call("vantor_stream_accept_waveform", accept_args(second.data(), 16000, true));
  EXPECT_EQ(error_text(full), "Runtime error: Buffer full");
  // Only the refused batch is reported; the two accepted ones before it leave the count alone.
  EXPECT_EQ(bridge_.sentry().count("vantor_stream_accept_waveform"), 1);
  EXPECT_TRUE(find_line(home_.trace_lines(),
                        "stream accept tryMode=true sampleRate=16000 sampleCount=16000 success=false "
                        "error=Runtime error: Buffer full"));
  // Destroy ends the worker's wait.
  EXPECT_EQ(call("vantor_stream_destroy").json, "null");
}

TEST_F(StreamCommandsTest, AnEmptyBatchAndBadRatesReachTheEngine) {
  ASSERT_TRUE(create().ok);
  // No `tryMode` is given here, and the trace line checked at the end shows that it is then read
  // as false. An empty list is not refused on the way but reaches the engine as a batch of zero
  // samples.
  EXPECT_EQ(bridge_.call("vantor_stream_accept_waveform", R"({"input":{"sampleRate":16000,"samples":[]}})").json,
            "null");
  const float one = 0.0f;
  // The rate of 100 passes the reading of the arguments and is refused by the engine, hence the
  // engine's own error text.
  EXPECT_EQ(error_text(bridge_.call("vantor_stream_accept_waveform", accept_args(&one, 1, false, 100))),
            "Runtime error: Invalid parameter");
  EXPECT_TRUE(find_line(home_.trace_lines(), "stream accept tryMode=false sampleRate=16000 sampleCount=0 success=true"));
}

TEST_F(StreamCommandsTest, ACreateReplacesTheStreamAndAFailedOneKeepsIt) {
  bridge_.set_reporting(true);
  ASSERT_TRUE(create().ok);
  // Gives the first stream some text, so that the null text after the next create proves that a
  // new stream has taken its place.
  feed(tone_samples(home_.exe_dir(), {{0, 0.2}, {250, 0.3}}));
  ASSERT_TRUE(create().ok);  // a new stream, nothing heard yet
  EXPECT_TRUE(get_result()["text"].is_null());
  {
    // The forced failure lasts only for this block. The create after it must run without it to
    // meet the refusal of the plugin folder instead.
    ScopedEnv fail("VANTOR_TEST_FAIL", "vantor_stream_create=-3");
    EXPECT_EQ(error_text(create()), "Initialization failed: Invalid model");
  }
  EXPECT_TRUE(find_line(home_.trace_lines(), "stream create failed code=-3 error=Invalid model elapsedMs="));
  // The message quotes the resolved form of the plugin folder, so the expected text is built with
  // `canonical`; a plain path would differ wherever a symbolic link is involved.
  EXPECT_EQ(error_text(create(R"(,"pluginBackendDir":"/tmp")")),
            "Failed to load library: pluginBackendDir must lie inside " + fs::canonical(home_.plugins()).string() +
                ": /tmp");
  // Of the four creates so far two failed, and only those are reported.
  EXPECT_EQ(bridge_.sentry().count("vantor_stream_create"), 2);
  // The second stream is still the current one.
  feed(tone_samples(home_.exe_dir(), {{0, 0.2}, {450, 0.3}}));
  // The text holds "charlie" alone. The words of the first stream are gone, and the two failed
  // creates have not touched the second.
  EXPECT_EQ(get_result()["text"], "charlie");
}

TEST_F(StreamCommandsTest, EngineFailuresAreErrorRepliesNotRecords) {
  bridge_.set_reporting(true);
  // Takes several entries as name=code, separated by commas. Codes -5 and 7 both come back as
  // "Runtime error" and -1 as "Invalid parameter"; the part before the colon names the stage,
  // which is "Initialization failed" for a create.
  ScopedEnv fail("VANTOR_TEST_FAIL", "vantor_stream_get_result=-5,vantor_stream_get_buffer_info=7,vantor_stream_reset=-1");
  ASSERT_TRUE(create().ok);
  EXPECT_EQ(error_text(call("vantor_stream_get_result")), "Runtime error: Runtime error");
  EXPECT_EQ(error_text(call("vantor_stream_get_buffer_info")), "Runtime error: Runtime error");
  EXPECT_EQ(error_text(call("vantor_stream_reset")), "Runtime error: Invalid parameter");
  EXPECT_EQ(bridge_.sentry().count("vantor_stream_get_result"), 1);
  const auto trace = home_.trace_lines();
  // A failed call still leaves its trace line, with zero lengths, false flags and segment -1 in
  // place of a result.
  EXPECT_TRUE(find_line(trace, "stream get_result success=false textLen=0 jsonLen=0 isFinal=false isEndpoint=false "
                               "segmentId=-1 error=Runtime error: Runtime error"));
  EXPECT_TRUE(find_line(trace, "stream buffer success=false acceptedSamples=0 processedSamples=0 queuedMs=0 pendingMs=0 "
                               "resultSequence=0 workerBusy=false error=Runtime error: Runtime error"));
}

TEST_F(StreamCommandsTest, TheRecordDumpShowsTheStreamFieldsWrittenAndNoOthers) {
  const fs::path dump = home_.exe_dir() / "dump.jsonl";
  ScopedEnv hook("VANTOR_TEST_RECORD_DUMP", dump.string());
  // A blank language and a null `enableVad` count as not given. The list of changed fields below
  // therefore names only the sample rate and the model path that `create` adds itself.
  ASSERT_TRUE(create(R"(,"sampleRate":22050,"language":" ","enableVad":null)").ok);
  // Every field at once, each different from the engine's default.
  const std::string every = R"(,"engine":"e","tokensPath":"t","encoderPath":"enc","decoderPath":"dec",)"
                            R"("joinerPath":"j","provider":"p","numThreads":7,"decodingMethod":"dm","maxActivePaths":9,)"
                            R"("sampleRate":44100,"featureDim":81,"enableEndpoint":false,"rule1MinTrailingSilence":1.5,)"
                            R"("rule2MinTrailingSilence":0.5,"rule3MinUtteranceLength":10.5,"language":"de",)"
                            R"("useWhisperGpu":true,"whisperGpuDevice":2,"whisperAudioCtx":3,"whisperMaxTokens":4,)"
                            R"("whisperTemperature":0.25,"whisperTemperatureInc":0.5,"whisperNoTimestamps":true,)"
                            R"("whisperSingleSegment":true,"enableVad":true,"vadModelPath":"v","vadThreshold":0.75,)"
                            R"("vadMinSpeechMs":5,"vadMinSilenceMs":6,"vadSpeechPadMs":7,"vadSamplesOverlap":0.125,)"
                            R"("vadMaxSpeechDurationS":8.5,"dolphinModelPath":"d","qwen3ConvFrontendPath":"q1",)"
                            R"("qwen3EncoderPath":"q2","qwen3DecoderPath":"q3","qwen3TokenizerPath":"q4",)"
                            R"("qwen3Hotwords":"q5","qwen3MaxTotalLen":11,"qwen3MaxNewTokens":12,"qwen3Temperature":0.5,)"
                            R"("qwen3TopP":0.5,"qwen3Seed":13,"enableProfiling":true,"asyncBufferCapacityMs":1234,)"
                            R"("partialDecodePolicy":"pp","partialDecodeIntervalMs":14,"partialDecodeBacklogMs":15)";
  {
    // Created only as far as the record: the engine would refuse the made-up paths.
    ScopedEnv fail("VANTOR_TEST_FAIL", "vantor_stream_create=-1");
    // The forced error comes after the record has been dumped, so this failed create still adds
    // the second line read below.
    EXPECT_EQ(error_text(create(every)), "Initialization failed: Invalid parameter");
  }
  std::ifstream in(dump);
  std::string first, second;
  std::getline(in, first);
  std::getline(in, second);
  // Each create appends one line: `a` is the sparse configuration, `b` the one with every field.
  const auto a = nlohmann::json::parse(first), b = nlohmann::json::parse(second);
  EXPECT_EQ(a["record"], "VantorStreamConfig");
  EXPECT_EQ(a["changedFields"], nlohmann::json({"sampleRate", "whisperModelPath"}));
  EXPECT_EQ(a["sampleRate"], 22050);
  EXPECT_EQ(a["changedEngineBytes"], nlohmann::json::array());

  // Dropping the leading comma and adding braces turns the spliced text into an object of its own,
  // so the expected values come from the same string that was sent.
  const auto given = nlohmann::json::parse("{" + every.substr(1) + "}");
  // `every` holds 48 fields, and the model path added by `create` makes 49. The backend is sent as
  // well but is not among the counted fields.
  EXPECT_EQ(b["changedFields"].size(), 49u) << b["changedFields"].dump();
  EXPECT_EQ(b["changedEngineBytes"], nlohmann::json::array());  // padding never written
  for (const auto& [key, value] : given.items()) {
    // Flags are dumped as the numbers 1 and 0, so they are converted before comparing. The
    // fractions sent, such as 0.25 and 0.125, have exact binary forms; a value like 0.1 could come
    // back changed from a narrower float and fail the equality.
    if (value.is_boolean()) EXPECT_EQ(b[key], value.get<bool>() ? 1 : 0) << key;
    else EXPECT_EQ(b[key], value) << key;
  }
}

}  // namespace
}  // namespace tavro::bridge
