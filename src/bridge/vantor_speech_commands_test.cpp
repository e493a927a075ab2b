// Real speech through the stream commands: espeak-ng audio in batches of
// 8000 samples, as the front end sends it, heard by the pocketsphinx back end.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "audio_file.h"
#include "bridge/testing/engine_home.h"
#include "fixtures.h"

namespace tavro::bridge {
namespace {

namespace fs = std::filesystem;
using testing_support::error_text;
using testing_support::json_string;

// Used both to make the audio and to score what was heard. It has ten different words, so each one
// is worth 0.1 of the recall.
constexpr const char* kSentence = "my friend likes to read books about history and science";

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> out;
  std::string w;
  // The added space ends the last word, which would otherwise never be pushed. Anything that is
  // not a letter splits words, so "it's" gives "it" and "s".
  for (char c : text + " ") {
    if (std::isalpha(static_cast<unsigned char>(c))) w += static_cast<char>(std::tolower(c));
    else if (!w.empty()) out.push_back(std::exchange(w, {}));
  }
  return out;
}

// Share of the expected words heard, in order.
double recall(const std::string& heard, const std::string& expected) {
  // `t[i][j]` is the length of the longest common subsequence of the first i heard and first j
  // expected words. Hearing "my friend read books" matches four of the ten words in order and
  // gives 0.4. Extra words heard cost nothing, and the expected text must hold at least one word
  // because its count is the divisor.
  const auto h = words_of(heard), x = words_of(expected);
  std::vector<std::vector<int>> t(h.size() + 1, std::vector<int>(x.size() + 1, 0));
  for (std::size_t i = 1; i <= h.size(); ++i)
    for (std::size_t j = 1; j <= x.size(); ++j)
      t[i][j] = h[i - 1] == x[j - 1] ? t[i - 1][j - 1] + 1 : std::max(t[i - 1][j], t[i][j - 1]);
  return static_cast<double>(t[h.size()][x.size()]) / x.size();
}

class SpeechCommandsTest : public testing_support::EngineCommandsTest {};

TEST_F(SpeechCommandsTest, StreamedSpeechIsHeardByPocketsphinx) {
  ::vantor::testing::make_speech_wav(home_.exe_dir() / "speech.wav", kSentence, 0.5);
  const auto audio = *::vantor::read_audio_file(home_.exe_dir() / "speech.wav");
  // The front end's configuration for a live recording.
  const std::string model = (home_.backend_dir() / "models/pocketsphinx-en-us.bin").string();
  const std::string vad = (home_.exe_dir() / "runtime-models/ggml-silero-v6.2.0.bin").string();
  const auto created = bridge_.call(
      "vantor_stream_create", R"({"config":{"backend":"cpu","sampleRate":16000,"engine":"whisper","enableVad":true,)"
                              R"("numThreads":4,"provider":"cpu","asyncBufferCapacityMs":5000,"language":"en",)"
                              R"("whisperModelPath":)" + json_string(model) + R"(,"vadModelPath":)" + json_string(vad) + "}}",
      // Loading the recogniser's model takes seconds on a loaded machine.
      std::chrono::seconds(60));
  ASSERT_TRUE(created.ok) << created.json;

  std::string heard;
  nlohmann::json result;
  // The last batch takes whatever is left and may be shorter than 8000 samples.
  for (std::size_t at = 0; at < audio.size(); at += 8000) {
    const std::size_t n = std::min<std::size_t>(8000, audio.size() - at);
    std::string samples = "[";
    for (std::size_t i = 0; i < n; ++i) samples += (i ? "," : "") + fmt::format("{}", audio[at + i]);
    const auto accepted = bridge_.call("vantor_stream_accept_waveform",
                                       R"({"input":{"sampleRate":16000,"tryMode":false,"samples":)" + samples + "]}}");
    ASSERT_TRUE(accepted.ok) << error_text(accepted);
    ASSERT_TRUE(bridge_.call("vantor_stream_process", "{}").ok);
    const auto reply = bridge_.call("vantor_stream_get_result", "{}");
    ASSERT_TRUE(reply.ok) << reply.json;
    result = nlohmann::json::parse(reply.json);
    // The text is collected before the reset because the reset starts a new segment and drops the
    // old text. A segment without words has no string here and is skipped.
    if (result["isEndpoint"] == true) {
      if (result["text"].is_string()) heard += result["text"].get<std::string>() + " ";
      ASSERT_TRUE(bridge_.call("vantor_stream_reset", "{}").ok);
    }
  }
  // The end of the recording: what the last stretch holds so far.
  if (result["isEndpoint"] != true && result["text"].is_string()) heard += result["text"].get<std::string>();
  // Stop acts as a reset, so it has to come after the last text was taken from `result`.
  EXPECT_TRUE(bridge_.call("vantor_stream_stop", "{}").ok);
  EXPECT_TRUE(bridge_.call("vantor_stream_destroy", "{}").ok);
  // With ten expected words, at least six must be heard in the right order. An exact match is not
  // asked of a real recogniser.
  EXPECT_GE(recall(heard, kSentence), 0.6) << heard;
}

}  // namespace
}  // namespace tavro::bridge
