// The built library's batch entry points over the tone back end.
#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "library_test_support.h"

namespace vantor::testing {
namespace {

// Kept for the whole test program because configuration records hold only a pointer to its
// characters.
std::string model = tone_model().string();

// Three utterances: "alpha charlie" by the low voice, "bravo" by the high
// voice, "echo" by the low one.
void make_fixture(const std::filesystem::path& out) {
  // Each piece is a frequency, 0 for silence, and a length in seconds. The words lie at 0.3 to
  // 0.6, 0.7 to 1.0, 1.8 to 2.1 and 2.9 to 3.2 s. The 0.1 s gap stays inside an utterance, while
  // the 0.8 s gaps end one.
  make_tone_wav(out, {{0, 0.3}, {250, 0.3}, {0, 0.1}, {450, 0.3}, {0, 0.8}, {1150, 0.3}, {0, 0.8}, {650, 0.3}, {0, 0.5}});
}

// One utterance in which the voice changes without a pause: "alpha charlie
// echo" by the low voice (0.4 s each), then "bravo delta foxtrot" by the high
// one, the change at 1.7 s.
const std::vector<TonePiece> kVoiceChange = {{0, 0.3},  {250, 0.4},  {0, 0.1}, {450, 0.4},  {0, 0.1}, {650, 0.4},
                                             {0, 0.1},  {1150, 0.4}, {0, 0.1}, {1350, 0.4}, {0, 0.1}, {1550, 0.4},
                                             {0, 0.5}};
// The sum of the pieces up to the end of "echo": 0.3 + 0.4 + 0.1 + 0.4 + 0.1 + 0.4. The high voice
// starts 0.1 s later, so a correct split may fall anywhere from 1.7 to 1.8 s.
constexpr double kChangeAt = 1.7;

// Sets the model and nothing else, so tests can add their own changes before or after it.
void tone_config(VantorConfig& c) {
  c.whisper_model_path = model.c_str();
}

// A batch engine over the tone model, finalised when it goes.
struct ToneEngine {
  // A constructor cannot return the code, so it is kept in init_code, which a test checks before
  // using the handle. After a failed init the handle stays null and the destructor leaves it
  // alone.
  ToneEngine() {
    VantorConfig cfg{};
    engine().vantor_config_init(&cfg);
    tone_config(cfg);
    init_code = engine().vantor_init(&cfg, &handle);
  }
  ~ToneEngine() {
    if (handle) engine().vantor_finalize(handle);
  }
  void* handle = nullptr;
  int init_code = -100;
};

// Returns the segments' texts in order. Parsing an empty text throws, so tests check the run code
// first where a failed run should give a plain message.
std::vector<std::string> segment_texts(const std::string& data) {
  std::vector<std::string> out;
  const auto parsed = nlohmann::json::parse(data);
  for (const auto& s : parsed["segments"]) out.push_back(s["text"]);
  return out;
}

TEST(EngineLibrary, ExportsExactlyTheEighteenEntryPoints) {
  // Both builds are checked, since the test switches must not add or remove an entry point.
  for (const auto& library : {built_engine_library(), shipped_engine_library()}) {
    std::string cmd = "nm -D --defined-only " + library.string();
    FILE* pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> names;
    std::array<char, 512> line{};
    while (fgets(line.data(), line.size(), pipe)) {
      std::string l(line.data());
      l.erase(l.find_last_not_of("\r\n") + 1);
      // A line of nm ends in the symbol's name, so the text after the last space is kept: "0000 T
      // vantor_run" gives "vantor_run".
      names.insert(l.substr(l.rfind(' ') + 1));
    }
    // A failing nm would otherwise show up only as a puzzling set of missing names.
    ASSERT_EQ(pclose(pipe), 0);
    const std::set<std::string> expected(tavro::vantor_sys::kEntryPointNames.begin(),
                                         tavro::vantor_sys::kEntryPointNames.end());
    // Comparing whole sets catches a symbol exported by accident as well as one that is missing.
    EXPECT_EQ(names, expected) << library;
  }
}

TEST(EngineLibrary, TheLibraryTheProgramLoadsHasNoTestSwitches) {
  // Its bytes name no switch, where those of the tests' variant do...
  EXPECT_EQ(read_text(shipped_engine_library()).find("VANTOR_TEST_"), std::string::npos);
  // Shows that the search can find the text at all; without it the check above would also pass on
  // a wrong search term.
  EXPECT_NE(read_text(built_engine_library()).find("VANTOR_TEST_"), std::string::npos);
  // ...and a code forced for it changes nothing.
  tavro::platform::LibrarySearchPath search;
  auto shipped = tavro::vantor_sys::vantor_symbol_table_load(shipped_engine_library(), search);
  ASSERT_TRUE(shipped.has_value()) << shipped.error();
  ASSERT_NE(shipped->vantor_init, engine().vantor_init);  // two libraries, not one loaded twice
  ::setenv("VANTOR_TEST_FAIL", "vantor_init=-3", 1);
  VantorConfig cfg{};
  shipped->vantor_config_init(&cfg);
  tone_config(cfg);
  void* handle = nullptr;
  // If the library obeyed the switch, this would be -3. The variable is removed right after, as it
  // would reach engines made by later tests.
  EXPECT_EQ(shipped->vantor_init(&cfg, &handle), 0);
  ::unsetenv("VANTOR_TEST_FAIL");
  shipped->vantor_finalize(handle);
}

TEST(EngineLibrary, ConfigInitWritesTheDefaults) {
  VantorConfig cfg{};
  engine().vantor_config_init(&cfg);
  // Written as a number and not as the constant, so a change in the record's layout fails here
  // even if the constant moves with it.
  EXPECT_EQ(cfg.struct_size, 312u);
  EXPECT_EQ(cfg.num_speakers, -1);
  EXPECT_EQ(cfg.whisper_model_path, nullptr);
  VantorStreamConfig scfg{};
  engine().vantor_stream_config_init(&scfg);
  EXPECT_EQ(scfg.sample_rate, 16000);
  EXPECT_EQ(scfg.async_buffer_capacity_ms, 5000);
  // Padding is checked too, which shows that the whole record was reset and not just the named
  // fields.
  EXPECT_EQ(scfg.padding_52, 0u);
}

// Copies the segments out, because the parsed document is gone when the function returns.
std::vector<nlohmann::json> segments_of(const std::string& data) {
  const auto parsed = nlohmann::json::parse(data);
  return {parsed["segments"].begin(), parsed["segments"].end()};
}

// Takes one unbroken utterance with two voices through the whole library. The split must fall at
// the voice change, and segments, words and speaker turns must agree on who speaks.
TEST(EngineLibrary, AVoiceChangeInsideAnUtteranceSplitsItIntoTwoSpeakersThere) {
  TempDir dir;
  make_tone_wav(dir / "change.wav", kVoiceChange);
  const auto out = transcribe(dir / "change.wav", tone_config);
  ASSERT_EQ(out.run_code, 0);
  const auto segments = segments_of(out.data);
  // An assertion and not an expectation, since the lines below index both segments.
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[0]["text"], "alpha charlie echo");
  EXPECT_EQ(segments[1]["text"], "bravo delta foxtrot");
  EXPECT_LE(segments[0]["end"].get<double>(), kChangeAt);
  EXPECT_GE(segments[1]["start"].get<double>(), kChangeAt);
  for (int i = 0; i < 2; ++i) {
    // Speakers are numbered from 0 in the order they are first heard, so here the segment's index
    // is also its speaker.
    EXPECT_EQ(segments[static_cast<std::size_t>(i)]["speaker"], i);
    for (const auto& w : segments[static_cast<std::size_t>(i)]["words"]) EXPECT_EQ(w["speaker"], i) << w;
  }
  const auto diarization = nlohmann::json::parse(out.diarization);
  EXPECT_EQ(diarization["speakers"], 2);
  ASSERT_EQ(diarization["turns"].size(), 2u);
  EXPECT_EQ(diarization["turns"][1]["speaker"], 1);

  // One speaker asked for: one segment, one speaker.
  const auto one = transcribe(dir / "change.wav", [](VantorConfig& c) { tone_config(c); c.num_speakers = 1; });
  // With the count fixed at one, the voice change must not split the utterance either.
  ASSERT_EQ(segments_of(one.data).size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(one.diarization)["speakers"], 1);
}

TEST(EngineLibrary, ASetSpeakerCountIsTheCountFound) {
  // Shows that a count above 0 is obeyed even against the evidence, while -1 and 0 both leave it
  // to be found.
  TempDir dir;
  // Three utterances of one voice, each of two words.
  make_tone_wav(dir / "one-voice.wav", {{0, 0.3}, {250, 0.4}, {0, 0.1}, {350, 0.4}, {0, 0.8}, {450, 0.4}, {0, 0.1},
                                        {550, 0.4}, {0, 0.8}, {650, 0.4}, {0, 0.1}, {750, 0.4}, {0, 0.5}});
  for (const int asked : {-1, 0, 1, 2, 3}) {
    const auto out = transcribe(dir / "one-voice.wav", [&](VantorConfig& c) { tone_config(c); c.num_speakers = asked; });
    ASSERT_EQ(out.run_code, 0) << asked;
    // For one voice, -1, 0 and 1 all give 1, but 2 and 3 give 2 and 3. The recording has three
    // utterances, enough to hand one to each speaker asked for.
    EXPECT_EQ(nlohmann::json::parse(out.diarization)["speakers"], asked > 0 ? asked : 1) << asked;
  }
}

TEST(EngineLibrary, ToneBatchIsDeterministicWithWordsAndSpeakers) {
  TempDir dir;
  make_fixture(dir / "tones.wav");
  // These strings must outlive both runs, as the configuration only points at their characters.
  const std::string seg = runtime_model("sherpa-onnx-pyannote-segmentation-3-0.onnx");
  const std::string emb = runtime_model("wespeaker_en_voxceleb_resnet34_LM.onnx");
  auto with_speaker_models = [&](VantorConfig& c) {
    tone_config(c);
    c.segmentation_model_path = seg.c_str();
    c.embedding_model_path = emb.c_str();
  };
  const auto first = transcribe(dir / "tones.wav", with_speaker_models);
  const auto second = transcribe(dir / "tones.wav", with_speaker_models);
  ASSERT_EQ(first.init_code, 0);
  ASSERT_EQ(first.run_code, 0);
  // The raw texts are compared, so a change in number format or key order between two runs would
  // fail as well.
  EXPECT_EQ(first.data, second.data);
  EXPECT_EQ(first.diarization, second.diarization);
  EXPECT_EQ(segment_texts(first.data), (std::vector<std::string>{"alpha charlie", "bravo", "echo"}));
  const auto data = nlohmann::json::parse(first.data);
  // The speakers run 0, 1, 0: the third utterance must return to the first voice's number and not
  // open a third one.
  EXPECT_EQ(data["segments"][1]["speaker"], 1);
  // The first tone starts at 0.3 s and the second ends at 1.0 s. The tolerance allows one 10 ms
  // frame and a little rounding.
  EXPECT_NEAR(data["segments"][0]["words"][0]["start"].get<double>(), 0.3, 0.011);
  EXPECT_NEAR(data["segments"][0]["words"][1]["end"].get<double>(), 1.0, 0.011);
  EXPECT_EQ(data["segments"][2]["speaker"], 0);
  EXPECT_EQ(nlohmann::json::parse(first.diarization)["speakers"], 2);

  const auto one_voice = transcribe(dir / "tones.wav", [](VantorConfig& c) { tone_config(c); c.num_speakers = 1; });
  // The speaker count may change who is named but not what was heard: these utterances are parted
  // by pauses, not by voices.
  EXPECT_EQ(segment_texts(one_voice.data), segment_texts(first.data));
  for (const auto& segment : segments_of(one_voice.data)) EXPECT_EQ(segment["speaker"], 0);
}

// Runs the same tones in three languages. The language picks the script of the tone words and the
// mark that closes each utterance, and it is repeated in the output.
TEST(EngineLibrary, LanguageAndPunctuationShapeTheWords) {
  TempDir dir;
  make_fixture(dir / "tones.wav");
  const std::string punct = runtime_model("punct/model.int8.onnx");
  struct Case {
    const char* language;
    std::vector<std::string> texts;
  } cases[] = {
      {"en", {"alpha charlie.", "bravo.", "echo."}},
      {"zh", {"\xE4\xBD\xA0\xE4\xB8\x96\xE3\x80\x82", "\xE5\xA5\xBD\xE3\x80\x82", "\xE4\xBB\x8A\xE3\x80\x82"}},
      {"ja", {"\xE3\x81\x82\xE3\x81\x86\xE3\x80\x82", "\xE3\x81\x84\xE3\x80\x82", "\xE3\x81\x8A\xE3\x80\x82"}},
  };
  for (const auto& c : cases) {
    const auto out = transcribe(dir / "tones.wav", [&](VantorConfig& cfg) {
      tone_config(cfg);
      cfg.language = c.language;
      // One speaker is fixed so that the texts depend on language and punctuation alone.
      cfg.num_speakers = 1;
      // The flag and the model path go together; the flag alone makes init fail.
      cfg.enable_punctuation = 1;
      cfg.punctuation_model_path = punct.c_str();
    });
    ASSERT_EQ(out.run_code, 0) << c.language;
    EXPECT_EQ(segment_texts(out.data), c.texts) << c.language;
    EXPECT_EQ(nlohmann::json::parse(out.data)["language"], c.language);
  }
}

// Each case spoils one thing in an otherwise default configuration and names the code init must
// give. The audio cases after them use a good configuration, so there the code comes from the run.
TEST(EngineLibrary, RefusedConfigurationsAndAudio) {
  TempDir dir;
  make_fixture(dir / "tones.wav");
  const std::string vad = runtime_model("ggml-silero-v6.2.0.bin");
  const std::string missing = (dir / "missing.bin").string();
  const std::string pipe = (dir / "model.pipe").string();
  // Opening a pipe for reading normally waits for a writer, and none ever comes here. A library
  // that tried it would hang the test rather than fail it.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string folder = dir.path().string();
  struct Case {
    const char* what;
    std::function<void(VantorConfig&)> edit;
    int init_code;
  } cases[] = {
      {"missing model", [&](VantorConfig& c) { c.whisper_model_path = missing.c_str(); }, VANTOR_INVALID_MODEL},
      {"vad file as segmentation", [&](VantorConfig& c) { tone_config(c); c.segmentation_model_path = vad.c_str(); },
       VANTOR_INVALID_MODEL},
      {"punctuation without model", [&](VantorConfig& c) { tone_config(c); c.enable_punctuation = 1; },
       VANTOR_INVALID_MODEL},
      {"record not prepared", [&](VantorConfig& c) { c.struct_size = 0; }, VANTOR_INVALID_PARAM},
      // Paths that are not regular files are refused, never read.
      {"endless device as model", [&](VantorConfig& c) { c.whisper_model_path = "/dev/zero"; }, VANTOR_INVALID_MODEL},
      {"pipe as model", [&](VantorConfig& c) { c.whisper_model_path = pipe.c_str(); }, VANTOR_INVALID_MODEL},
      {"folder as model", [&](VantorConfig& c) { c.whisper_model_path = folder.c_str(); }, VANTOR_INVALID_MODEL},
      {"endless device as vad model", [&](VantorConfig& c) { tone_config(c); c.vad_model_path = "/dev/zero"; },
       VANTOR_INVALID_MODEL},
      {"pipe as punctuation model", [&](VantorConfig& c) { tone_config(c); c.punctuation_model_path = pipe.c_str(); },
       VANTOR_INVALID_MODEL},
  };
  // The recording is valid in each case, so a refusal can only come from the configuration.
  for (const auto& c : cases) EXPECT_EQ(transcribe(dir / "tones.wav", c.edit).init_code, c.init_code) << c.what;

  write_text(dir / "text.wav", "plain text");
  // A file that opens but holds no audio is told apart from one that cannot be read, as in the
  // lines below.
  EXPECT_EQ(transcribe(dir / "text.wav", tone_config).run_code, VANTOR_INVALID_AUDIO_FORMAT);
  EXPECT_EQ(transcribe(dir / "none.wav", tone_config).run_code, VANTOR_READ_AUDIO);
  // This device never ends, so it has to be refused before anything tries to read it to the end.
  EXPECT_EQ(transcribe("/dev/zero", tone_config).run_code, VANTOR_READ_AUDIO);
  EXPECT_EQ(transcribe(pipe, tone_config).run_code, VANTOR_READ_AUDIO);
}

TEST(EngineLibrary, AManifestNamingADeviceAsAPartIsRefused) {
  TempDir dir;
  // The manifest itself is an ordinary file. The device appears only as one of the parts it names,
  // so checking the manifest's own path would not be enough.
  write_text(dir / "model.bin", "vantor-model 1\nbackend=pocketsphinx\ndictionary=/dev/zero\n");
  const std::string manifest = (dir / "model.bin").string();
  // The audio file does not exist, which does not matter: init never looks at it and has to fail
  // first.
  EXPECT_EQ(transcribe(dir / "none.wav", [&](VantorConfig& c) { c.whisper_model_path = manifest.c_str(); }).init_code,
            VANTOR_INVALID_MODEL);
}

// Passes batch calls three pointers that are not live batch handles: one already finalised, one
// belonging to a stream and one never given out. Each must be refused by lookup alone, since
// following such a pointer could crash.
TEST(EngineLibrary, StaleAndForeignHandlesAreRefusedWithoutBeingRead) {
  TempDir dir;
  make_fixture(dir / "tones.wav");
  const auto& e = engine();
  const std::string audio = (dir / "tones.wav").string();
  VantorRunRequest req{audio.c_str(), nullptr};

  void* finalised = nullptr;
  {
    // The inner scope finalises the engine at its end, while the handle's value is kept for later
    // use.
    ToneEngine tone;
    ASSERT_EQ(tone.init_code, 0);
    finalised = tone.handle;
  }
  VantorStreamConfig scfg{};
  e.vantor_stream_config_init(&scfg);
  scfg.whisper_model_path = model.c_str();
  void* stream = nullptr;
  ASSERT_EQ(e.vantor_stream_create(&scfg, &stream), 0);
  int local = 0;

  struct Case {
    const char* what;
    void* handle;
  } cases[] = {{"finalised handle", finalised}, {"stream handle", stream}, {"address of a local", &local}};
  for (const auto& c : cases) {
    // Starts out empty, so a data pointer that is still null shows the refused run wrote nothing
    // there.
    VantorResponse resp{};
    EXPECT_EQ(e.vantor_run(c.handle, &req, &resp, nullptr, nullptr), VANTOR_INVALID_PARAM) << c.what;
    EXPECT_EQ(resp.data, nullptr) << c.what;
    EXPECT_EQ(e.vantor_stop(c.handle), VANTOR_INVALID_PARAM) << c.what;
    e.vantor_finalize(c.handle);  // does nothing
  }
  // The stream survived the batch calls made with its handle.
  EXPECT_EQ(e.vantor_stream_process(stream), 0);
  // Destroyed by hand because no guard object owns this handle.
  e.vantor_stream_destroy(stream);

  // A live engine is not disturbed by stale handles, and the stale one does not come back.
  ToneEngine live;
  ASSERT_EQ(live.init_code, 0);
  // If a new engine could get an old handle's value, a caller still holding the old one would
  // reach the wrong engine.
  EXPECT_NE(live.handle, finalised);
  VantorResponse resp{};
  EXPECT_EQ(e.vantor_run(live.handle, &req, &resp, nullptr, nullptr), 0);
  e.vantor_free_response(&resp);
}

// Finalises an engine while another thread may be running it. The run must return by itself soon,
// and whichever of the two reaches the handle table first, the outcome must be one of two known
// codes.
TEST(EngineLibrary, FinalizeDuringARunStopsItAndTheRunReturns) {
  TempDir dir;
  make_fixture(dir / "tones.wav");
  ::setenv("VANTOR_TEST_RUN_DELAY_MS", "20000", 1);
  const auto& e = engine();
  VantorConfig cfg{};
  e.vantor_config_init(&cfg);
  tone_config(cfg);
  void* handle = nullptr;
  // The delay is read from the environment during init and stays with the engine, so the variable
  // can be removed at once, before an assertion can leave the test early.
  const int init_code = e.vantor_init(&cfg, &handle);
  ::unsetenv("VANTOR_TEST_RUN_DELAY_MS");
  ASSERT_EQ(init_code, 0);
  const std::string audio = (dir / "tones.wav").string();
  // Written by the runner thread and read only after the join, so it needs no lock.
  int code = 99;
  const auto started = std::chrono::steady_clock::now();
  std::thread runner([&] {
    VantorRunRequest req{audio.c_str(), nullptr};
    VantorResponse resp{};
    code = e.vantor_run(handle, &req, &resp, nullptr, nullptr);
    // Releasing is right after a failed run too, because the response started out empty.
    e.vantor_free_response(&resp);
  });
  e.vantor_finalize(handle);
  runner.join();
  // The run either held the engine when the finalize came (then it was
  // stopped) or came after it (then its handle was already stale).
  EXPECT_TRUE(code == VANTOR_STOPPED || code == VANTOR_INVALID_PARAM) << code;
  // The run was told to wait 20 s, so ending within 5 s shows that the wait was cut short and not
  // sat out.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST(EngineLibrary, JsonPathGetsACopyOfTheData) {
  TempDir dir;
  make_fixture(dir / "tones.wav");
  const std::string json_path = (dir / "out.json").string();
  const auto out = transcribe(dir / "tones.wav", tone_config, json_path.c_str());
  ASSERT_EQ(out.run_code, 0);
  // Compared as raw text: the file must hold the same bytes as the response, not just equal JSON.
  EXPECT_EQ(read_text(json_path), out.data);
}

TEST(EngineLibrary, StopReachesARunningRun) {
  TempDir dir;
  make_fixture(dir / "tones.wav");
  ::setenv("VANTOR_TEST_RUN_DELAY_MS", "20000", 1);
  const auto& e = engine();
  // Must be created while the variable is set, since the engine takes its delay at init.
  ToneEngine tone;
  ::unsetenv("VANTOR_TEST_RUN_DELAY_MS");
  ASSERT_EQ(tone.init_code, 0);
  void* handle = tone.handle;
  const std::string audio = (dir / "tones.wav").string();
  int code = 99;
  const auto started = std::chrono::steady_clock::now();
  std::thread runner([&] {
    VantorRunRequest req{audio.c_str(), nullptr};
    VantorResponse resp{};
    code = e.vantor_run(handle, &req, &resp, nullptr, nullptr);
    e.vantor_free_response(&resp);
  });
  // Gives the runner time to enter the run, which then waits 20 s. Without this pause the stop
  // could arrive before there was a run to stop.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(e.vantor_stop(handle), 0);
  runner.join();
  // Only one code is accepted here, unlike in the finalize test, because the handle stays valid
  // throughout.
  EXPECT_EQ(code, VANTOR_STOPPED);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST(EngineLibrary, LogCallbackHearsTheRun) {
  TempDir dir;
  make_fixture(dir / "tones.wav");
  const auto& e = engine();
  ToneEngine tone;
  ASSERT_EQ(tone.init_code, 0);
  void* handle = tone.handle;
  const std::string audio = (dir / "tones.wav").string();
  VantorRunRequest req{audio.c_str(), nullptr};
  VantorResponse resp{};
  std::vector<std::string> lines;
  // The callback is a plain C function pointer, so the lambda may capture nothing and gets the
  // vector through the user pointer instead.
  auto cb = [](int32_t, const char* text, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text); };
  ASSERT_EQ(e.vantor_run(handle, &req, &resp, cb, &lines), 0);
  e.vantor_free_response(&resp);
  // front and back below need at least one line.
  ASSERT_FALSE(lines.empty());
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix
  // and leaves the rest of the line free.
  EXPECT_EQ(lines.front().rfind("run start backend=tone", 0), 0u);
  EXPECT_EQ(lines.back(), "run done segments=3");
}

// Goes through the test build's switches in turn: a forced run code, a forced init code and empty
// results, with the record dump on throughout. The dump is read at the end, so its first lines
// come from the first call.
TEST(EngineLibrary, TestHooksForceCodesDumpRecordsAndEmptyResults) {
  TempDir dir;
  make_fixture(dir / "tones.wav");
  const std::string dump = (dir / "dump.jsonl").string();
  ::setenv("VANTOR_TEST_RECORD_DUMP", dump.c_str(), 1);
  ::setenv("VANTOR_TEST_FAIL", "vantor_run=3", 1);
  // Zero differs from the default of -1, so the dump has to list the speaker count as changed.
  const auto forced = transcribe(dir / "tones.wav", [](VantorConfig& c) { tone_config(c); c.num_speakers = 0; });
  EXPECT_EQ(forced.run_code, 3);
  ::setenv("VANTOR_TEST_FAIL", "vantor_init=-3", 1);
  // The record is dumped before the forced code is returned, so this refused init adds a line as
  // well.
  EXPECT_EQ(transcribe(dir / "tones.wav", tone_config).init_code, -3);
  ::unsetenv("VANTOR_TEST_FAIL");
  ::setenv("VANTOR_TEST_EMPTY_RESULTS", "1", 1);
  const std::string audio = (dir / "tones.wav").string();
  {
    // Created after the switch is set, because the engine reads its hooks only once.
    ToneEngine tone;
    ASSERT_EQ(tone.init_code, 0);
    VantorRunRequest req{audio.c_str(), nullptr};
    VantorResponse resp{};
    ASSERT_EQ(engine().vantor_run(tone.handle, &req, &resp, nullptr, nullptr), 0);
    // An empty result is still a real allocation of size 0, so callers must go by data_size and
    // free it as usual.
    EXPECT_NE(resp.data, nullptr);
    EXPECT_EQ(resp.data_size, 0u);
    engine().vantor_free_response(&resp);
    // Freeing also clears the pointer, so the record does not keep an address that is no longer
    // valid.
    EXPECT_EQ(resp.data, nullptr);
  }
  ::unsetenv("VANTOR_TEST_EMPTY_RESULTS");
  ::unsetenv("VANTOR_TEST_RECORD_DUMP");

  std::vector<nlohmann::json> lines;
  // The dump holds one JSON object per line; each turn parses the first line and cuts it off with
  // its newline.
  for (std::string text = read_text(dump); !text.empty();) {
    const auto nl = text.find('\n');
    lines.push_back(nlohmann::json::parse(text.substr(0, nl)));
    text.erase(0, nl + 1);
  }
  // Guards the indexing below. Only the first two lines are looked at: the configuration and the
  // request of the first call.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0]["record"], "VantorConfig");
  EXPECT_EQ(lines[0]["whisperModelPath"], model);
  EXPECT_EQ(lines[0]["numSpeakers"], 0);
  // Lists just the fields that differ from the defaults, so this also shows that tone_config
  // changes nothing beyond the model path.
  EXPECT_EQ(lines[0]["changedFields"], nlohmann::json({"whisperModelPath", "numSpeakers"}));
  EXPECT_EQ(lines[0]["changedEngineBytes"], nlohmann::json::array());
  // The request was dumped even though the run's code was forced to 3, so recording comes before
  // forcing there too.
  EXPECT_EQ(lines[1]["record"], "VantorRunRequest");
  EXPECT_EQ(lines[1]["audioPath"], audio);
  // A null text pointer appears as JSON null, which keeps it apart from an empty text.
  EXPECT_EQ(lines[1]["jsonPath"], nullptr);
}

}  // namespace
}  // namespace vantor::testing
