// Real speech through the pocketsphinx back end, batch and stream.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "audio_file.h"
#include "library_test_support.h"
#include "word_recall.h"

namespace vantor::testing {
namespace {

constexpr const char* kSentence = "my friend likes to read books about history and science";

TEST(PocketsphinxBackEnd, TranscribesASpokenSentenceInBatch) {
  TempDir dir;
  make_speech_wav(dir / "speech.wav", kSentence);
  const auto out = transcribe(dir / "speech.wav", {});  // no model path: the default English model
  ASSERT_EQ(out.init_code, 0);
  ASSERT_EQ(out.run_code, 0);
  const auto data = nlohmann::json::parse(out.data);
  std::string heard;
  double last_end = 0;
  for (const auto& s : data["segments"]) {
    heard += s["text"].get<std::string>() + " ";
    for (const auto& w : s["words"]) {
      EXPECT_GE(w["start"].get<double>(), last_end - 1e-9);
      EXPECT_GT(w["end"].get<double>(), w["start"].get<double>());
      last_end = w["end"].get<double>();
    }
  }
  EXPECT_GE(recall(heard, kSentence), 0.6) << heard;
}

TEST(PocketsphinxBackEnd, TranscribesASpokenSentenceInAStream) {
  TempDir dir;
  make_speech_wav(dir / "speech.wav", kSentence);
  const auto audio = *read_audio_file(dir / "speech.wav");
  const auto& e = engine();
  const std::string model = (std::filesystem::path(TAVRO_BIN_DIR) /
                             "plugins/vantor/vantor-linux-x64-sdk-release/models/pocketsphinx-en-us.bin").string();
  VantorStreamConfig cfg{};
  e.vantor_stream_config_init(&cfg);
  cfg.whisper_model_path = model.c_str();
  void* handle = nullptr;
  ASSERT_EQ(e.vantor_stream_create(&cfg, &handle), 0);
  for (std::size_t at = 0; at < audio.size(); at += 8000) {
    const auto n = static_cast<int32_t>(std::min<std::size_t>(8000, audio.size() - at));
    ASSERT_EQ(e.vantor_stream_accept_waveform(handle, 16000, audio.data() + at, n), 0);
    ASSERT_EQ(e.vantor_stream_process(handle), 0);
  }
  ASSERT_EQ(e.vantor_stream_input_finished(handle), 0);
  ASSERT_EQ(e.vantor_stream_process(handle), 0);
  VantorStreamResultRecord r{};
  ASSERT_EQ(e.vantor_stream_get_result(handle, &r), 0);
  const std::string text(r.text, r.text_size);
  EXPECT_EQ(r.is_final, 1);
  e.vantor_stream_free_result(&r);
  e.vantor_stream_destroy(handle);
  EXPECT_GE(recall(text, kSentence), 0.6) << text;
}

// The segments of a batch data or stream detail text.
std::vector<nlohmann::json> segments_of(const nlohmann::json& list) { return {list.begin(), list.end()}; }

TEST(PocketsphinxBackEnd, StreamTimesStayInTheAudioAndAgreeWithTheBatch) {
  TempDir dir;
  const std::vector<std::string> sentences(meeting_sentences().begin(), meeting_sentences().begin() + 2);
  const auto spoken = make_meeting_wav(dir / "meeting.wav", sentences);
  const auto audio = *read_audio_file(dir / "meeting.wav");
  const double duration = static_cast<double>(audio.size()) / 16000;

  const auto batch = transcribe(dir / "meeting.wav", {});
  ASSERT_EQ(batch.run_code, 0);
  const auto batch_segments = segments_of(nlohmann::json::parse(batch.data)["segments"]);

  const auto& e = engine();
  VantorStreamConfig cfg{};
  e.vantor_stream_config_init(&cfg);
  void* handle = nullptr;
  ASSERT_EQ(e.vantor_stream_create(&cfg, &handle), 0);
  for (std::size_t at = 0; at < audio.size(); at += 8000) {
    const auto n = static_cast<int32_t>(std::min<std::size_t>(8000, audio.size() - at));
    ASSERT_EQ(e.vantor_stream_accept_waveform(handle, 16000, audio.data() + at, n), 0);
    ASSERT_EQ(e.vantor_stream_process(handle), 0);
  }
  ASSERT_EQ(e.vantor_stream_input_finished(handle), 0);
  ASSERT_EQ(e.vantor_stream_process(handle), 0);
  VantorStreamResultRecord r{};
  ASSERT_EQ(e.vantor_stream_get_result(handle, &r), 0);
  const auto detail = nlohmann::json::parse(std::string(r.json, r.json_size));
  e.vantor_stream_free_result(&r);
  e.vantor_stream_destroy(handle);
  const auto stream_segments = segments_of(detail["confirmed_segments"]);

  // One segment per sentence in both, each inside its sentence's clip.
  ASSERT_EQ(batch_segments.size(), spoken.size());
  ASSERT_EQ(stream_segments.size(), spoken.size());
  double last_end = 0;
  for (std::size_t i = 0; i < spoken.size(); ++i) {
    const double start = stream_segments[i]["start"], end = stream_segments[i]["end"];
    EXPECT_GE(start, last_end) << i;
    EXPECT_GT(end, start) << i;
    EXPECT_LE(end, duration) << i;
    EXPECT_GE(start, spoken[i].start - 0.15) << i;
    EXPECT_LE(end, spoken[i].end + 0.25) << i;
    EXPECT_NEAR(start, batch_segments[i]["start"].get<double>(), 0.2) << i;
    EXPECT_NEAR(end, batch_segments[i]["end"].get<double>(), 0.2) << i;
    last_end = end;
  }
}

TEST(PocketsphinxBackEnd, ARunOnAUsedHandleGivesWhatAFreshHandleGives) {
  // The recogniser's running estimates go on through a recording, never from
  // one run into the next.
  TempDir dir;
  const std::vector<std::string> sentences(meeting_sentences().begin(), meeting_sentences().begin() + 2);
  make_meeting_wav(dir / "noisy.wav", sentences, 1.0, 0.1);  // pink noise at -20 dB
  make_speech_wav(dir / "speech.wav", kSentence);
  const auto fresh = transcribe(dir / "speech.wav", {});
  ASSERT_EQ(fresh.run_code, 0);
  ASSERT_FALSE(fresh.data.empty());

  const auto& e = engine();
  VantorConfig cfg{};
  e.vantor_config_init(&cfg);
  void* handle = nullptr;
  ASSERT_EQ(e.vantor_init(&cfg, &handle), 0);
  std::string second;
  for (const char* name : {"noisy.wav", "speech.wav"}) {
    const std::string path = (dir / name).string();
    VantorRunRequest req{path.c_str(), nullptr};
    VantorResponse resp{};
    ASSERT_EQ(e.vantor_run(handle, &req, &resp, nullptr, nullptr), 0) << name;
    second.assign(resp.data, resp.data_size);
    e.vantor_free_response(&resp);
  }
  e.vantor_finalize(handle);
  EXPECT_EQ(second, fresh.data);
}

}  // namespace
}  // namespace vantor::testing
