// The built library's stream entry points over the tone back end.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <thread>

#include "audio_file.h"
#include "library_test_support.h"

namespace vantor::testing {
namespace {

// Drives the library's stream entry points with tones that the tone model hears as words, and with
// silence. Stream owns one handle: its constructor creates it, feed_all alternates accepting and
// processing, result and info read the state, and the destructor destroys it. The tests follow
// audio from unconfirmed to confirmed segments, then cover resets, buffer limits, rate conversion,
// refused arguments and handles, and destruction during a waiting call. This string is global so
// that the pointers put into the configs stay valid.
std::string model = tone_model().string();

// Creation may fail on purpose, so the code is kept for the test to check instead of being
// asserted here. A null handle is skipped on destruction, which also lets a test destroy the
// stream itself and then clear the handle.
class Stream {
 public:
  explicit Stream(const std::function<void(VantorStreamConfig&)>& edit = {}) {
    VantorStreamConfig cfg{};
    e().vantor_stream_config_init(&cfg);
    cfg.whisper_model_path = model.c_str();
    // The edit runs last, so it can override both the defaults and the tone model. An empty
    // function must not be called, hence the check.
    if (edit) edit(cfg);
    create_code = e().vantor_stream_create(&cfg, &handle);
  }
  ~Stream() {
    if (handle) e().vantor_stream_destroy(handle);
  }
  // try_mode picks the call that reports a full buffer; the other one waits for room. Samples are
  // passed as 16 kHz.
  int accept(const std::vector<float>& s, bool try_mode = false) {
    return try_mode ? e().vantor_stream_try_accept_waveform(handle, 16000, s.data(), static_cast<int32_t>(s.size()))
                    : e().vantor_stream_accept_waveform(handle, 16000, s.data(), static_cast<int32_t>(s.size()));
  }
  struct Result {
    std::string text;
    nlohmann::json json;
    bool is_final, is_endpoint;
    int segment_id;
  };
  Result result() {
    VantorStreamResultRecord r{};
    EXPECT_EQ(e().vantor_stream_get_result(handle, &r), 0);
    // Text and JSON are copied out by their sizes before the record is freed, so the Result stays
    // usable afterwards.
    Result out{std::string(r.text, r.text_size), nlohmann::json::parse(std::string(r.json, r.json_size)),
               r.is_final != 0, r.is_endpoint != 0, r.segment_id};
    e().vantor_stream_free_result(&r);
    return out;
  }
  VantorStreamBufferInfoRecord info() {
    VantorStreamBufferInfoRecord b{};
    // A record that was not prepared this way is refused, as BadArgumentsAndForcedCodes checks.
    e().vantor_stream_buffer_info_init(&b);
    EXPECT_EQ(e().vantor_stream_get_buffer_info(handle, &b), 0);
    return b;
  }
  // Feeds the audio in batches of half a second, processing after each, as
  // the front end does.
  void feed_all(const std::vector<float>& audio) {
    for (std::size_t at = 0; at < audio.size(); at += 8000) {
      // At 16 kHz 8000 samples are half a second. 20000 samples go in as 8000, 8000 and 4000.
      const std::vector<float> batch(audio.begin() + at, audio.begin() + std::min(audio.size(), at + 8000));
      // A failed assertion leaves feed_all but not the calling test, which goes on to its own
      // checks.
      ASSERT_EQ(accept(batch), 0);
      ASSERT_EQ(e().vantor_stream_process(handle), 0);
    }
  }
  static const tavro::vantor_sys::VantorEntryPoints& e() { return engine(); }

  void* handle = nullptr;
  int create_code = -100;
};

// Pieces are a frequency in Hz and a length in seconds, with 0 Hz for silence. The samples are in
// memory before the temporary directory goes away.
std::vector<float> fixture(const std::vector<TonePiece>& pieces) {
  TempDir dir;
  make_tone_wav(dir / "s.wav", pieces);
  return *read_audio_file(dir / "s.wav");
}

std::vector<std::string> texts(const nlohmann::json& list) {
  std::vector<std::string> out;
  for (const auto& s : list) out.push_back(s["text"]);
  return out;
}

TEST(EngineStream, ResultsGrowThenConfirmAndEndAtAnEndpoint) {
  Stream s;
  ASSERT_EQ(s.create_code, 0);
  const auto speech = fixture({{0, 0.2}, {250, 0.3}, {0, 0.1}, {450, 0.6}});
  s.feed_all(speech);
  auto live = s.result();
  // The 0.1 s gap does not split the two words, and without a longer pause the segment stays
  // unconfirmed.
  EXPECT_EQ(texts(live.json["unconfirmed_segments"]), (std::vector<std::string>{"alpha charlie"}));
  EXPECT_TRUE(live.json["confirmed_segments"].empty());
  EXPECT_FALSE(live.is_endpoint);

  s.feed_all(std::vector<float>(16000 * 2, 0.0f));  // two seconds of silence
  auto done = s.result();
  EXPECT_EQ(texts(done.json["confirmed_segments"]), (std::vector<std::string>{"alpha charlie"}));
  EXPECT_TRUE(done.json["unconfirmed_segments"].empty());
  EXPECT_TRUE(done.is_endpoint);
  EXPECT_EQ(done.text, "alpha charlie");
  // The first tone starts after 0.2 s of silence.
  EXPECT_NEAR(done.json["confirmed_segments"][0]["start"].get<double>(), 0.2, 0.011);

  const auto info = s.info();
  // feed_all ends with a process call, so nothing may be left waiting in the buffer here.
  EXPECT_EQ(info.accepted_samples, info.processed_samples);
  EXPECT_EQ(info.accepted_samples, speech.size() + 32000);
  EXPECT_EQ(info.queued_audio_ms, 0);
  EXPECT_GT(info.result_sequence, 0u);
  EXPECT_EQ(info.capacity_ms, 5000);

  ASSERT_EQ(Stream::e().vantor_stream_reset(s.handle), 0);
  auto fresh = s.result();
  // A reset moves on to the next segment number and clears the text.
  EXPECT_EQ(fresh.segment_id, done.segment_id + 1);
  EXPECT_EQ(fresh.text, "");
  EXPECT_FALSE(fresh.is_endpoint);
  s.feed_all(fixture({{1150, 0.3}, {0, 0.5}}));
  auto next = s.result();
  EXPECT_EQ(next.text, "bravo");
  // Times keep counting across the reset.
  EXPECT_NEAR(next.json["confirmed_segments"][0]["start"].get<double>(), speech.size() / 16000.0 + 2.0, 0.011);
}

TEST(EngineStream, FinalSegmentsKeepTheSpeakersTheyWereGivenAndAgreeWithTheBatch) {
  // Four utterances of two words, the low and the high voice taking turns.
  const std::vector<TonePiece> pieces = {{0, 0.3}, {250, 0.4},  {0, 0.1}, {350, 0.4},  {0, 0.8}, {1150, 0.4},
                                         {0, 0.1}, {1250, 0.4}, {0, 0.8}, {450, 0.4},  {0, 0.1}, {550, 0.4},
                                         {0, 0.8}, {1350, 0.4}, {0, 0.1}, {1450, 0.4}, {0, 0.8}};
  TempDir dir;
  make_tone_wav(dir / "turns.wav", pieces);
  const auto audio = *read_audio_file(dir / "turns.wav");
  // Without endpoints every final segment stays in the result to the end.
  Stream s([](VantorStreamConfig& c) { c.enable_endpoint = 0; });
  ASSERT_EQ(s.create_code, 0);
  std::vector<int> given;  // each final segment's speaker, as first given
  for (std::size_t at = 0; at < audio.size(); at += 8000) {
    // The slice is a single batch for feed_all, so the result is read after every half second of
    // audio.
    s.feed_all(std::vector<float>(audio.begin() + at, audio.begin() + std::min(audio.size(), at + 8000)));
    const auto confirmed = s.result().json["confirmed_segments"];
    // A final segment may not disappear again; the comparison below also relies on the list not
    // shrinking.
    ASSERT_GE(confirmed.size(), given.size());
    for (std::size_t i = 0; i < confirmed.size(); ++i) {
      // A segment seen for the first time has its speaker recorded; in later rounds it must still
      // have that speaker.
      if (i < given.size()) EXPECT_EQ(confirmed[i]["speaker"], given[i]) << "segment " << i << " at " << at;
      else given.push_back(confirmed[i]["speaker"]);
    }
  }
  EXPECT_EQ(given, (std::vector<int>{0, 1, 0, 1}));

  const auto batch = transcribe(dir / "turns.wav", [](VantorConfig& c) { c.whisper_model_path = model.c_str(); });
  ASSERT_EQ(batch.run_code, 0);
  const auto data = nlohmann::json::parse(batch.data);
  std::vector<int> batch_speakers;
  for (const auto& segment : data["segments"]) batch_speakers.push_back(segment["speaker"]);
  // The batch has the whole file at hand, yet must number the speakers as the stream did while the
  // audio was still arriving.
  EXPECT_EQ(batch_speakers, given);
}

TEST(EngineStream, ALongUtteranceIsCutInItsQuietestGapAndEndsAStretch) {
  // Two seconds of utterance force a cut, without any pause long enough to end it.
  Stream s([](VantorStreamConfig& c) { c.rule3_min_utterance_length = 2.0f; });
  ASSERT_EQ(s.create_code, 0);
  // Words with gaps too short to end an utterance; it begins at 0.1 s and
  // reaches 2 s at 2.1 s, inside "charlie": the cut goes back into the gap
  // before it, the quietest of the last second.
  const auto speech = fixture({{0, 0.2}, {250, 0.7}, {0, 0.1}, {350, 0.7}, {0, 0.1}, {450, 0.7}, {0, 0.1}, {550, 0.7}});
  // Before the cut is decided, the audio where it may still fall (from 1.1 s
  // on) is heard as it arrives, not when the cut comes: the partial result
  // at 2 s already holds the start of "charlie".
  s.feed_all(std::vector<float>(speech.begin(), speech.begin() + 32000));  // to 2 s
  const auto before = s.result();
  EXPECT_TRUE(before.json["confirmed_segments"].empty());
  const auto heard = texts(before.json["unconfirmed_segments"]);
  ASSERT_EQ(heard.size(), 1u);
  // At 2 s only 0.2 s of "charlie", which runs from 1.8 to 2.5 s, has arrived, and that is enough
  // to name it.
  EXPECT_EQ(heard[0], "alpha bravo charlie");
  s.feed_all(std::vector<float>(speech.begin() + 32000, speech.begin() + 40000));  // to 2.5 s
  const auto cut = s.result();
  EXPECT_TRUE(cut.is_endpoint);
  EXPECT_EQ(texts(cut.json["confirmed_segments"]), (std::vector<std::string>{"alpha bravo"}));
  const double end = cut.json["confirmed_segments"][0]["end"];
  // "bravo" ends at 0.2 + 0.7 + 0.1 + 0.7 = 1.7 s and "charlie" starts at 1.8 s, so the cut must
  // lie between them.
  EXPECT_GE(end, 1.7);
  EXPECT_LE(end, 1.8);

  s.feed_all(std::vector<float>(speech.begin() + 40000, speech.end()));
  // The silence ends the second utterance, so that it is confirmed as well.
  s.feed_all(std::vector<float>(16000 * 2, 0.0f));
  // No word is split or lost at the cut.
  EXPECT_EQ(texts(s.result().json["confirmed_segments"]), (std::vector<std::string>{"alpha bravo", "charlie delta"}));
}

TEST(EngineStream, InputFinishedMakesTheResultFinal) {
  Stream s;
  // The audio stops right at the end of the tone, so no pause confirms the word; the end of the
  // input has to.
  s.feed_all(fixture({{0, 0.2}, {650, 0.3}}));
  ASSERT_EQ(Stream::e().vantor_stream_input_finished(s.handle), 0);
  ASSERT_EQ(Stream::e().vantor_stream_process(s.handle), 0);
  const auto r = s.result();
  EXPECT_TRUE(r.is_final);
  EXPECT_EQ(texts(r.json["confirmed_segments"]), (std::vector<std::string>{"echo"}));
  // Once the input is finished the stream takes no more audio until it is reset.
  EXPECT_EQ(s.accept({0.0f, 0.0f}), VANTOR_INVALID_PARAM);
  ASSERT_EQ(Stream::e().vantor_stream_reset(s.handle), 0);
  EXPECT_EQ(s.accept({0.0f, 0.0f}), 0);
}

TEST(EngineStream, TryAcceptReportsAFullBufferAndBlockingAcceptWaits) {
  ::setenv("VANTOR_TEST_WORKER_DELAY_MS", "300", 1);
  // The delay variable is set just around the creation, so the streams of other tests are not
  // slowed. The buffer of 1000 ms holds 16000 samples, exactly one batch below.
  Stream s([](VantorStreamConfig& c) { c.async_buffer_capacity_ms = 1000; });
  ::unsetenv("VANTOR_TEST_WORKER_DELAY_MS");
  const std::vector<float> second(16000, 0.0f);
  ASSERT_EQ(s.accept(second, true), 0);
  // Without this pause the first batch could still be queued, and the next try would find the
  // buffer full too early.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the worker takes it and sleeps on it
  ASSERT_EQ(s.accept(second, true), 0);                       // fills the buffer
  EXPECT_EQ(s.accept(second, true), VANTOR_BUFFER_FULL);
  EXPECT_EQ(s.accept(second), 0);  // waits for room
  EXPECT_EQ(Stream::e().vantor_stream_process(s.handle), 0);
  const auto info = s.info();
  EXPECT_EQ(info.accepted_samples, info.processed_samples);
  // The blocking call above found the buffer full, so it must have been counted as a wait.
  EXPECT_GE(info.accept_block_count, 1u);
  EXPECT_GE(info.high_watermark_ms, 1000);
}

TEST(EngineStream, BadArgumentsAndForcedCodes) {
  Stream s;
  // A rate of 0 is refused even with no samples.
  EXPECT_EQ(Stream::e().vantor_stream_accept_waveform(s.handle, 0, nullptr, 0), VANTOR_INVALID_PARAM);
  // A null pointer is refused when samples are announced; the next call shows that a valid pointer
  // with a count of zero is accepted.
  EXPECT_EQ(Stream::e().vantor_stream_accept_waveform(s.handle, 16000, nullptr, 5), VANTOR_INVALID_PARAM);
  const float one = 0.0f;
  EXPECT_EQ(Stream::e().vantor_stream_accept_waveform(s.handle, 16000, &one, 0), 0);
  // Zeroed but not prepared by vantor_stream_buffer_info_init.
  VantorStreamBufferInfoRecord unprepared{};
  EXPECT_EQ(Stream::e().vantor_stream_get_buffer_info(s.handle, &unprepared), VANTOR_INVALID_PARAM);
  EXPECT_EQ(Stream::e().vantor_stream_process(nullptr), VANTOR_INVALID_PARAM);

  ::setenv("VANTOR_TEST_FAIL", "vantor_stream_process=-5,vantor_stream_try_accept_waveform=-8", 1);
  // The forced codes are picked up while this stream is created and hold for it after the variable
  // is gone.
  Stream failing;
  ::unsetenv("VANTOR_TEST_FAIL");
  EXPECT_EQ(Stream::e().vantor_stream_process(failing.handle), -5);
  EXPECT_EQ(failing.accept({0.0f}, true), -8);
  // The plain accept call is not in the list, so it works as usual.
  EXPECT_EQ(failing.accept({0.0f}, false), 0);

  // Voice detection without a model path fails at creation; with a path, below, it succeeds. The
  // temporary Stream cleans up after itself.
  EXPECT_EQ(Stream([](VantorStreamConfig& c) { c.enable_vad = 1; }).create_code, VANTOR_INVALID_MODEL);
  const std::string vad = runtime_model("ggml-silero-v6.2.0.bin");
  EXPECT_EQ(Stream([&](VantorStreamConfig& c) { c.enable_vad = 1; c.vad_model_path = vad.c_str(); }).create_code, 0);
}

TEST(EngineStream, OtherRatesAreConverted) {
  Stream s;
  std::vector<float> at48k;
  // Each sample is repeated three times, which keeps the pitch and length at 48 kHz. Taken as 16
  // kHz, the 450 Hz tone would become 150 Hz and last three times as long.
  for (float v : fixture({{0, 0.2}, {450, 0.4}, {0, 0.6}})) at48k.insert(at48k.end(), {v, v, v});
  ASSERT_EQ(Stream::e().vantor_stream_accept_waveform(s.handle, 48000, at48k.data(), static_cast<int32_t>(at48k.size())), 0);
  ASSERT_EQ(Stream::e().vantor_stream_process(s.handle), 0);
  EXPECT_EQ(s.result().text, "charlie");
}

TEST(EngineStream, Audio44kInAwkwardChunksLosesNoSamples) {
  TempDir dir;
  const auto wav = dir / "tone44k.wav";
  run_command({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", wav.string(), "synth", "2.5", "sine", "440", "vol", "0.5"});
  // The file's samples as they are, at 44.1 kHz.
  const auto raw = dir / "tone44k.f32";
  run_command({"sox", wav.string(), "-t", "f32", raw.string()});
  const std::string bytes = read_text(raw);
  std::vector<float> at44k(bytes.size() / sizeof(float));
  // The raw file has no header, so its bytes are the floats themselves.
  std::memcpy(at44k.data(), bytes.data(), at44k.size() * sizeof(float));
  // 2.5 s at 44100 samples a second.
  ASSERT_EQ(at44k.size(), 110250u);
  // 441 input samples make 160 output samples, and neither chunk size is a multiple of 441. A
  // chunk of 97 makes 35.19 samples, so dropping the fraction at each call would add up to a
  // visible loss.
  for (std::size_t chunk : {1024u, 97u}) {
    Stream s;
    for (std::size_t at = 0; at < at44k.size(); at += chunk) {
      const auto n = static_cast<int32_t>(std::min(chunk, at44k.size() - at));
      ASSERT_EQ(Stream::e().vantor_stream_accept_waveform(s.handle, 44100, at44k.data() + at, n), 0);
    }
    // The total is compared after the end of the input: 110250 * 160 / 441 = 40000.
    ASSERT_EQ(Stream::e().vantor_stream_input_finished(s.handle), 0);
    ASSERT_EQ(Stream::e().vantor_stream_process(s.handle), 0);
    EXPECT_EQ(s.info().accepted_samples, 40000u) << chunk;  // 2.5 s at 16 kHz, not one sample lost
    EXPECT_EQ(s.info().processed_samples, 40000u) << chunk;
  }
}

// Waits until `ready` holds, for at most ten seconds.
bool eventually(const std::function<bool()>& ready) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > until) return false;
    // Gives other threads the processor between checks, as the condition depends on their
    // progress.
    std::this_thread::yield();
  }
  return true;
}

TEST(EngineStream, SampleRatesOutsideTheSupportedRangeAreRefused) {
  Stream s;
  ASSERT_EQ(s.create_code, 0);
  const std::vector<float> batch(16384, 0.0f);  // at 1 Hz this would become 1 GiB at 16 kHz
  // The cases sit on both sides of the limits, 8000 and 384000 Hz, with far-off and negative rates
  // besides.
  struct Case {
    int32_t rate;
    int code;
  } cases[] = {{1, VANTOR_INVALID_PARAM},      {7999, VANTOR_INVALID_PARAM}, {8000, 0},
               {384000, 0},                    {384001, VANTOR_INVALID_PARAM},
               {std::numeric_limits<int32_t>::max(), VANTOR_INVALID_PARAM}, {-16000, VANTOR_INVALID_PARAM}};
  for (const auto& c : cases) {
    for (bool try_mode : {false, true}) {
      const auto call = try_mode ? Stream::e().vantor_stream_try_accept_waveform : Stream::e().vantor_stream_accept_waveform;
      // Both calls must agree on every rate. The accepted audio comes to under 67000 samples,
      // within the 80000 of the default 5 s buffer, so the try call cannot fail for lack of room.
      EXPECT_EQ(call(s.handle, c.rate, batch.data(), static_cast<int32_t>(batch.size())), c.code)
          << c.rate << (try_mode ? " try" : "");
    }
  }
  ASSERT_EQ(Stream::e().vantor_stream_input_finished(s.handle), 0);
  ASSERT_EQ(Stream::e().vantor_stream_process(s.handle), 0);
  // 16384 samples at 8 kHz twice and at 384 kHz twice, each run converted whole.
  EXPECT_EQ(s.info().accepted_samples, 65536u + 1366u);
}

TEST(EngineStream, TheBufferIsBoundedAfterConversionWhateverTheBatch) {
  ::setenv("VANTOR_TEST_WORKER_DELAY_MS", "100", 1);
  Stream s([](VantorStreamConfig& c) { c.async_buffer_capacity_ms = 1000; });
  ::unsetenv("VANTOR_TEST_WORKER_DELAY_MS");
  ASSERT_EQ(s.create_code, 0);
  // Two seconds at 8 kHz are 32 000 samples at 16 kHz: twice the buffer.
  const std::vector<float> two_seconds(16000, 0.0f);
  // The code differs from VANTOR_BUFFER_FULL because trying again later would not help.
  EXPECT_EQ(Stream::e().vantor_stream_try_accept_waveform(s.handle, 8000, two_seconds.data(), 16000),
            VANTOR_INVALID_PARAM);  // can never fit whole
  // A refused batch is not taken in part.
  EXPECT_EQ(s.info().accepted_samples, 0u);
  // The blocking call takes the same batch, although it is twice the buffer's size after
  // conversion.
  ASSERT_EQ(Stream::e().vantor_stream_accept_waveform(s.handle, 8000, two_seconds.data(), 16000), 0);
  ASSERT_EQ(Stream::e().vantor_stream_input_finished(s.handle), 0);
  ASSERT_EQ(Stream::e().vantor_stream_process(s.handle), 0);
  const auto info = s.info();
  EXPECT_EQ(info.accepted_samples, 32000u);
  EXPECT_EQ(info.processed_samples, 32000u);
  // The batch must have gone through the buffer in portions, as its fill level may not pass the
  // capacity even briefly.
  EXPECT_LE(info.high_watermark_ms, info.capacity_ms);
  EXPECT_EQ(info.capacity_ms, 1000);
}

TEST(EngineStream, NonFiniteOrHugeFloatSettingsAreRefused) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  constexpr float inf = std::numeric_limits<float>::infinity();
  // Each case changes one setting of an otherwise valid config. Durations are accepted up to 86400
  // s, zero and finite negative ones included, while NaN and infinity are refused even in a
  // setting the engine ignores. A huge but finite temperature passes.
  struct Case {
    const char* what;
    std::function<void(VantorStreamConfig&)> edit;
    int code;
  } cases[] = {
      {"NaN trailing silence", [&](VantorStreamConfig& c) { c.rule1_min_trailing_silence = nan; }, VANTOR_INVALID_PARAM},
      {"infinite trailing silence", [&](VantorStreamConfig& c) { c.rule2_min_trailing_silence = inf; },
       VANTOR_INVALID_PARAM},
      {"minus infinity", [&](VantorStreamConfig& c) { c.rule3_min_utterance_length = -inf; }, VANTOR_INVALID_PARAM},
      {"1e30 utterance length", [&](VantorStreamConfig& c) { c.rule3_min_utterance_length = 1e30f; },
       VANTOR_INVALID_PARAM},
      {"just above a day", [&](VantorStreamConfig& c) { c.rule2_min_trailing_silence = 86401.0f; },
       VANTOR_INVALID_PARAM},
      {"NaN in a field the engine does not use", [&](VantorStreamConfig& c) { c.whisper_temperature = nan; },
       VANTOR_INVALID_PARAM},
      {"infinite top-p", [&](VantorStreamConfig& c) { c.qwen3_top_p = inf; }, VANTOR_INVALID_PARAM},
      {"a day", [&](VantorStreamConfig& c) { c.rule3_min_utterance_length = 86400.0f; }, 0},
      {"zero keeps the default", [&](VantorStreamConfig& c) { c.rule1_min_trailing_silence = 0; }, 0},
      {"negative keeps the default", [&](VantorStreamConfig& c) { c.rule2_min_trailing_silence = -1e30f; }, 0},
      {"large temperature", [&](VantorStreamConfig& c) { c.whisper_temperature = 1e30f; }, 0},
  };
  for (const auto& c : cases) {
    Stream s(c.edit);
    EXPECT_EQ(s.create_code, c.code) << c.what;
    if (c.code == 0) EXPECT_NE(s.handle, nullptr) << c.what;
    else EXPECT_EQ(s.handle, nullptr) << c.what;
  }
}

TEST(EngineStream, StaleAndForeignHandlesAreRefusedWithoutBeingRead) {
  void* destroyed = nullptr;
  {
    Stream s;
    ASSERT_EQ(s.create_code, 0);
    // Kept past the end of the block, where the destructor destroys the stream.
    destroyed = s.handle;
  }
  VantorConfig cfg{};
  Stream::e().vantor_config_init(&cfg);
  cfg.whisper_model_path = model.c_str();
  // A live handle, but of the batch engine, so being a valid handle of the library is not enough
  // for the stream calls.
  void* batch = nullptr;
  ASSERT_EQ(Stream::e().vantor_init(&cfg, &batch), 0);
  int local = 0;
  const auto& e = Stream::e();
  const float sample = 0.0f;
  struct Case {
    const char* what;
    void* handle;
  } cases[] = {{"destroyed handle", destroyed}, {"batch handle", batch}, {"address of a local", &local}};
  for (const auto& c : cases) {
    VantorStreamResultRecord r{};
    VantorStreamBufferInfoRecord b{};
    // The record is prepared properly, so the refusal below can only be due to the handle.
    e.vantor_stream_buffer_info_init(&b);
    EXPECT_EQ(e.vantor_stream_accept_waveform(c.handle, 16000, &sample, 1), VANTOR_INVALID_PARAM) << c.what;
    EXPECT_EQ(e.vantor_stream_try_accept_waveform(c.handle, 16000, &sample, 1), VANTOR_INVALID_PARAM) << c.what;
    EXPECT_EQ(e.vantor_stream_process(c.handle), VANTOR_INVALID_PARAM) << c.what;
    EXPECT_EQ(e.vantor_stream_get_result(c.handle, &r), VANTOR_INVALID_PARAM) << c.what;
    // The zeroed record must be left without a text pointer that a caller might read or free.
    EXPECT_EQ(r.text, nullptr) << c.what;
    EXPECT_EQ(e.vantor_stream_get_buffer_info(c.handle, &b), VANTOR_INVALID_PARAM) << c.what;
    EXPECT_EQ(e.vantor_stream_input_finished(c.handle), VANTOR_INVALID_PARAM) << c.what;
    EXPECT_EQ(e.vantor_stream_reset(c.handle), VANTOR_INVALID_PARAM) << c.what;
    e.vantor_stream_destroy(c.handle);  // does nothing
  }
  // The batch engine survived the stream calls made with its handle.
  EXPECT_EQ(e.vantor_stop(batch), 0);
  e.vantor_finalize(batch);
}

TEST(EngineStream, DestroyWhileAnAcceptWaitsMakesItReturnStopped) {
  ::setenv("VANTOR_TEST_WORKER_DELAY_MS", "20000", 1);  // the worker holds on to the first batch
  Stream s([](VantorStreamConfig& c) { c.async_buffer_capacity_ms = 1000; });
  ::unsetenv("VANTOR_TEST_WORKER_DELAY_MS");
  ASSERT_EQ(s.create_code, 0);
  const std::vector<float> second(16000, 0.0f);
  ASSERT_EQ(s.accept(second), 0);
  // The queue is empty again although the batch is not yet processed: the worker holds it outside
  // the buffer.
  ASSERT_TRUE(eventually([&] { return s.info().queued_audio_ms == 0; }));  // the worker took it
  ASSERT_EQ(s.accept(second), 0);  // fills the buffer
  const auto started = std::chrono::steady_clock::now();
  int code = 99;
  // The thread uses its own copy because s.handle is cleared while it runs.
  void* const handle = s.handle;
  std::thread waiter([&] { code = Stream::e().vantor_stream_accept_waveform(handle, 16000, second.data(), 16000); });
  // Destroying is only of interest once the call is really waiting, so its entry is awaited first.
  ASSERT_TRUE(eventually([&] { return s.info().accept_waiters == 1; }));
  // Cleared so that the destructor does not destroy the same stream a second time.
  s.handle = nullptr;
  Stream::e().vantor_stream_destroy(handle);
  // The join comes before code is read, as the thread writes it.
  waiter.join();
  EXPECT_EQ(code, VANTOR_STOPPED);
  // Well below the worker's 20 s delay, so neither the destroy nor the waiting call may sit it
  // out.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

}  // namespace
}  // namespace vantor::testing
