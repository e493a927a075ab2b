// Live transcription latency of the pocketsphinx back end: a two-voice
// espeak-ng meeting of 60 s is streamed in real time, in the front end's
// batches of 8000 samples (accept, process, buffer info, result every half
// second, reset at each endpoint). For every sentence it notes the delay from
// the end of its speech to the result that holds it as final:
//   final_after_speech_ms: from the sentence's last sound, as a listener
//     hears it, to its final result (includes the half-second batches and the
//     pause the engine waits for before it ends an utterance);
//   final_after_accept_ms: from the accept of the batch that completes that
//     pause to the final result (the engine's own share);
//   floor_after_speech_ms: the peer, the earliest any engine could give it
//     with the same pause: from the sentence's last sound to the end of the
//     first half-second batch that holds the engine's default pause after
//     it (vadMinSilenceMs of the default stream configuration);
//   final_over_floor: final_after_speech_ms_median / floor_after_speech_ms_median;
//   final_after_pause_ms: from the audio that completes the engine's default
//     pause after the sentence's last sound (as a listener hears it) to its
//     final result: the wait for the batch that carries that audio and the
//     engine's work on it (median and p95).
// words_heard: share of the meeting's words found, in order, in the final
// texts of the stretches (so a faster result that hears less shows), and
// wer, their word error rate.
// The meeting is streamed twice. With VANTOR_PEER_LIBRARY naming another
// build of the library (the engine before a change), the same runs go
// through it too, in the same process.
// Goals: final_after_pause_ms median <= 350 and p95 <= 600.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>

#include "audio_file.h"
#include "bindings/vantor_sys/symbol_table.h"
#include "fixtures.h"
#include "wer_score.h"
#include "word_recall.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kBatch = 8000;

// Where the sentence's sound ends inside its clip: its last 10 ms frame
// louder than -40 dB (espeak-ng ends its clips with a little silence).
double speech_end(const std::vector<float>& audio, const vantor::testing::SpokenSentence& s) {
  const auto first = static_cast<std::size_t>(s.start * 16000);
  auto frame = std::min(audio.size(), static_cast<std::size_t>(s.end * 16000)) / 160 * 160;
  for (; frame >= first + 160; frame -= 160) {
    double sum = 0;
    for (std::size_t i = frame - 160; i < frame; ++i) sum += static_cast<double>(audio[i]) * audio[i];
    if (std::sqrt(sum / 160) > 0.01) break;
  }
  return static_cast<double>(frame) / 16000;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The value that 95 % of v do not exceed (the nearest rank).
double p95(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(std::ceil(0.95 * static_cast<double>(v.size()))) - 1];
}

void stream_meeting(benchmark::State& state, const std::filesystem::path& library) {
  vantor::testing::TempDir dir;
  // Ten sentences with pauses that bring the meeting to about 60 s.
  const auto spoken = vantor::testing::make_meeting_wav(dir / "meeting.wav", vantor::testing::meeting_sentences(), 1.95);
  const auto audio = *vantor::read_audio_file(dir / "meeting.wav");
  auto e = tavro::vantor_sys::vantor_symbol_table_load(library);
  if (!e) return state.SkipWithError(e.error().c_str());

  VantorStreamConfig defaults{};
  e->vantor_stream_config_init(&defaults);
  const double pause_s = defaults.vad_min_silence_ms / 1000.0;
  constexpr double kBatchSeconds = static_cast<double>(kBatch) / 16000;
  std::vector<double> ends, floors;
  for (const auto& sentence : spoken) {
    ends.push_back(speech_end(audio, sentence));
    floors.push_back(1000 * (std::ceil((ends.back() + pause_s) / kBatchSeconds) * kBatchSeconds - ends.back()));
  }
  std::vector<double> after_speech, after_accept, after_pause;
  wer::Score errors;
  std::size_t heard = 0;
  std::string said;
  for (const auto& sentence : spoken) said += sentence.text + " ";
  double words_heard = 0;
  for (auto _ : state) {
    VantorStreamConfig cfg{};
    e->vantor_stream_config_init(&cfg);
    void* handle = nullptr;
    if (e->vantor_stream_create(&cfg, &handle) != 0) return state.SkipWithError("vantor_stream_create failed");

    std::vector<bool> final_seen(spoken.size(), false);
    std::string transcript, last_text;
    const auto started = Clock::now();
    auto at_audio = [&](double seconds) { return started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)); };
    for (std::size_t at = 0; at < audio.size(); at += kBatch) {
      const std::size_t n = std::min(kBatch, audio.size() - at);
      const double batch_end = static_cast<double>(at + n) / 16000;
      std::this_thread::sleep_until(at_audio(batch_end));  // the batch has been captured
      const auto sent = Clock::now();
      e->vantor_stream_accept_waveform(handle, 16000, audio.data() + at, static_cast<int32_t>(n));
      e->vantor_stream_process(handle);
      VantorStreamBufferInfoRecord info{};
      e->vantor_stream_buffer_info_init(&info);
      e->vantor_stream_get_buffer_info(handle, &info);
      VantorStreamResultRecord r{};
      if (e->vantor_stream_get_result(handle, &r) != 0) continue;
      const auto now = Clock::now();
      const auto detail = nlohmann::json::parse(std::string(r.json, r.json_size));
      const bool endpoint = r.is_endpoint != 0;
      last_text = r.text_size > 0 ? std::string(r.text, r.text_size) : std::string();
      e->vantor_stream_free_result(&r);
      for (const auto& segment : detail["confirmed_segments"]) {
        // The sentence whose clip the segment's end falls nearest to.
        const double end = segment["end"];
        std::size_t best = 0;
        for (std::size_t i = 1; i < spoken.size(); ++i)
          if (std::abs(spoken[i].end - end) < std::abs(spoken[best].end - end)) best = i;
        if (final_seen[best]) continue;
        final_seen[best] = true;
        ++heard;
        after_speech.push_back(std::chrono::duration<double, std::milli>(now - at_audio(ends[best])).count());
        after_pause.push_back(std::chrono::duration<double, std::milli>(now - at_audio(ends[best] + pause_s)).count());
        after_accept.push_back(std::chrono::duration<double, std::milli>(now - sent).count());
      }
      if (endpoint) {
        transcript += last_text + " ";
        last_text.clear();
        e->vantor_stream_reset(handle);
      }
    }
    transcript += last_text;
    words_heard += vantor::testing::recall(transcript, said);
    errors += wer::score(transcript, said);
    e->vantor_stream_destroy(handle);
  }
  state.counters["audio_s"] = static_cast<double>(audio.size()) / 16000;
  state.counters["sentences_final"] = static_cast<double>(heard) / static_cast<double>(state.iterations());
  state.counters["words_heard"] = words_heard / static_cast<double>(state.iterations());
  state.counters["final_after_speech_ms_median"] = median(after_speech);
  state.counters["final_after_speech_ms_max"] = after_speech.empty() ? 0 : *std::max_element(after_speech.begin(), after_speech.end());
  state.counters["final_after_accept_ms_median"] = median(after_accept);
  state.counters["floor_after_speech_ms_median"] = median(floors);
  state.counters["final_over_floor"] = median(after_speech) / median(floors);
  state.counters["final_after_accept_ms_max"] = after_accept.empty() ? 0 : *std::max_element(after_accept.begin(), after_accept.end());
  state.counters["final_after_pause_ms_median"] = median(after_pause);
  state.counters["final_after_pause_ms_p95"] = p95(after_pause);
  state.counters["wer"] = errors.rate();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const auto run = [](const char* name, std::filesystem::path library) {
    benchmark::RegisterBenchmark(name, [library](benchmark::State& s) { stream_meeting(s, library); })
        ->Unit(benchmark::kSecond)
        ->Iterations(2)
        ->UseRealTime();
  };
  run("BM_StreamSixtySecondsOfSpeechInRealTime", vantor::testing::shipped_engine_library());
  if (const char* peer = std::getenv("VANTOR_PEER_LIBRARY"); peer != nullptr && *peer != '\0')
    run("BM_StreamSixtySecondsOfSpeechInRealTime_Peer", peer);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
