// Real speech through the pocketsphinx back end, batch and stream.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "audio_file.h"
#include "library_test_support.h"
#include "word_recall.h"

namespace vantor::testing {
namespace {

// Hears spoken sentences through the English recogniser and checks the words, their times and the
// speakers, in batch and in a stream. A test writes its WAV files into its own temporary
// directory, sends them through transcribe or stream_through, and parses the returned JSON, where
// batch segments stand under "segments" and final stream segments under "confirmed_segments".
// Words are checked by recall and times within tolerances; the last test compares whole outputs
// exactly, because both come from the same audio.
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
      // last_end is carried from one segment into the next, so the words must be in order across
      // the whole recording. A word may begin exactly where the one before ended; 1e-9 absorbs
      // rounding.
      EXPECT_GE(w["start"].get<double>(), last_end - 1e-9);
      EXPECT_GT(w["end"].get<double>(), w["start"].get<double>());
      last_end = w["end"].get<double>();
    }
  }
  // The bar is below 1 because real recognition may mishear a word; the heard text is printed on
  // failure.
  EXPECT_GE(recall(heard, kSentence), 0.6) << heard;
}

TEST(PocketsphinxBackEnd, TranscribesASpokenSentenceInAStream) {
  TempDir dir;
  make_speech_wav(dir / "speech.wav", kSentence);
  const auto audio = *read_audio_file(dir / "speech.wav");
  const std::string model = (std::filesystem::path(TAVRO_BIN_DIR) /
                             "plugins/vantor/vantor-linux-x64-sdk-release/models/pocketsphinx-en-us.bin").string();
  // The config takes a bare pointer into model, so that string has to live until stream_through
  // returns.
  const auto out = stream_through(audio, [&](VantorStreamConfig& c) { c.whisper_model_path = model.c_str(); });
  ASSERT_EQ(out.code, 0);
  EXPECT_TRUE(out.is_final);
  const std::string& text = out.text;
  EXPECT_GE(recall(text, kSentence), 0.6) << text;
}

// The segments of a batch data or stream detail text.
std::vector<nlohmann::json> segments_of(const nlohmann::json& list) { return {list.begin(), list.end()}; }

TEST(PocketsphinxBackEnd, StreamTimesStayInTheAudioAndAgreeWithTheBatch) {
  TempDir dir;
  const std::vector<std::string> sentences(meeting_sentences().begin(), meeting_sentences().begin() + 2);
  const auto spoken = make_meeting_wav(dir / "meeting.wav", sentences);
  const auto audio = *read_audio_file(dir / "meeting.wav");
  // The samples are at 16 kHz, so 80000 of them would be 5 s.
  const double duration = static_cast<double>(audio.size()) / 16000;

  const auto batch = transcribe(dir / "meeting.wav", {});
  ASSERT_EQ(batch.run_code, 0);
  // segments_of copies the elements, so they outlive the temporary document parsed here.
  const auto batch_segments = segments_of(nlohmann::json::parse(batch.data)["segments"]);

  const auto streamed = stream_through(audio, {});
  ASSERT_EQ(streamed.code, 0);
  const auto stream_segments = segments_of(nlohmann::json::parse(streamed.json)["confirmed_segments"]);

  // One segment per sentence in both, each inside its sentence's clip.
  ASSERT_EQ(batch_segments.size(), spoken.size());
  // Both sizes are asserted, not just expected, because the loop indexes both lists by sentence.
  ASSERT_EQ(stream_segments.size(), spoken.size());
  double last_end = 0;
  for (std::size_t i = 0; i < spoken.size(); ++i) {
    const double start = stream_segments[i]["start"], end = stream_segments[i]["end"];
    EXPECT_GE(start, last_end) << i;
    EXPECT_GT(end, start) << i;
    EXPECT_LE(end, duration) << i;
    // For a clip from 1.0 to 3.0 s, a segment may start from 0.85 s on and end by 3.25 s.
    EXPECT_GE(start, spoken[i].start - 0.15) << i;
    EXPECT_LE(end, spoken[i].end + 0.25) << i;
    // Stream and batch need not cut at the same instant: 0.2 s either way is accepted.
    EXPECT_NEAR(start, batch_segments[i]["start"].get<double>(), 0.2) << i;
    EXPECT_NEAR(end, batch_segments[i]["end"].get<double>(), 0.2) << i;
    last_end = end;
  }
}

TEST(PocketsphinxBackEnd, AThreeSecondMonologueStaysOneSpeaker) {
  TempDir dir;
  make_speech_wav(dir / "monologue.wav", "the weather is nice today and we will go to the park");
  const auto out = transcribe(dir / "monologue.wav", {});
  ASSERT_EQ(out.run_code, 0);
  const auto data = nlohmann::json::parse(out.data);
  // front() and back() below need at least one segment.
  ASSERT_FALSE(data["segments"].empty());
  // Measured from the first start to the last end, so pauses between segments count too.
  const double length = data["segments"].back()["end"].get<double>() - data["segments"].front()["start"].get<double>();
  EXPECT_GE(length, 2.5);
  for (const auto& s : data["segments"]) {
    EXPECT_EQ(s["speaker"], 0) << s;
    for (const auto& w : s["words"]) EXPECT_EQ(w["speaker"], 0) << w;
  }
  EXPECT_EQ(nlohmann::json::parse(out.diarization)["speakers"], 1);
}

TEST(PocketsphinxBackEnd, TheVoicesOfAMeetingAreTwoSpeakersInBatchAndStream) {
  TempDir dir;
  const std::vector<std::string> sentences(meeting_sentences().begin(), meeting_sentences().begin() + 4);
  const auto spoken = make_meeting_wav(dir / "meeting.wav", sentences);
  const auto batch = transcribe(dir / "meeting.wav", {});
  ASSERT_EQ(batch.run_code, 0);
  EXPECT_EQ(nlohmann::json::parse(batch.diarization)["speakers"], 2);
  // Each sentence's segment is its voice's speaker.
  const auto segments = segments_of(nlohmann::json::parse(batch.data)["segments"]);
  ASSERT_EQ(segments.size(), spoken.size());
  // The speaker number itself must equal the voice's index; merely grouping the sentences
  // correctly would not pass.
  for (std::size_t i = 0; i < spoken.size(); ++i) EXPECT_EQ(segments[i]["speaker"], spoken[i].voice) << i;

  const auto audio = *read_audio_file(dir / "meeting.wav");
  // With endpoints off the segments of earlier sentences are still in the final result, which the
  // size check below needs.
  const auto streamed = stream_through(audio, [](VantorStreamConfig& c) { c.enable_endpoint = 0; });
  ASSERT_EQ(streamed.code, 0);
  const auto stream_segments = segments_of(nlohmann::json::parse(streamed.json)["confirmed_segments"]);
  ASSERT_EQ(stream_segments.size(), spoken.size());
  for (std::size_t i = 0; i < spoken.size(); ++i) EXPECT_EQ(stream_segments[i]["speaker"], spoken[i].voice) << i;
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
  // The order matters: the noisy file goes first to leave its mark on the handle, then the file
  // that fresh was made from.
  for (const char* name : {"noisy.wav", "speech.wav"}) {
    const std::string path = (dir / name).string();
    VantorRunRequest req{path.c_str(), nullptr};
    VantorResponse resp{};
    ASSERT_EQ(e.vantor_run(handle, &req, &resp, nullptr, nullptr), 0) << name;
    // Copied before the response is freed, and overwritten in each pass, so what remains is the
    // speech.wav result.
    second.assign(resp.data, resp.data_size);
    e.vantor_free_response(&resp);
  }
  e.vantor_finalize(handle);
  // The whole JSON text must match, times included, so even a small carry-over between runs would
  // show.
  EXPECT_EQ(second, fresh.data);
}

}  // namespace
}  // namespace vantor::testing
