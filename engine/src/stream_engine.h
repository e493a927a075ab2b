#pragma once
// A stream: accepts live audio into a bounded buffer that its own worker
// thread decodes, and offers the current result at any time. The library
// hands it out behind a handle (live_handles.h).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine_setup.h"
#include "resampler.h"
#include "speaker_clustering.h"
#include "test_hooks.h"
#include "transcriber.h"
#include "transcript_json.h"
#include "utterance_splitter.h"
#include "vantor_abi.h"

namespace vantor {

struct StreamSettings {
  int capacity_ms = 5000;        // audio the buffer holds before accept waits
  bool endpoints = true;
  double rule1_silence_s = 2.4;  // silence without speech that ends a stretch
  double rule2_silence_s = 1.2;  // silence after speech that ends a stretch
  double rule3_utterance_s = 20; // an utterance this long ends a stretch
  int partial_interval_ms = 500; // new audio between two partial decodes
  SplitterSettings splitter;
};

// The longest trailing silence or utterance length a stream takes, in seconds.
inline constexpr double kMaxRuleSeconds = 24 * 60 * 60;

// Reads the stream settings out of a configuration record. A number of 0 or
// less keeps the engine's default. Refused with VANTOR_INVALID_PARAM: a float
// field of the record (read by this engine or not) that is NaN or infinite,
// and a trailing silence or utterance length above kMaxRuleSeconds.
std::expected<StreamSettings, SetupFailure> stream_settings_from(const VantorStreamConfig& cfg);

class StreamEngine {
 public:
  StreamEngine(EngineSetup setup, StreamSettings settings, TestHooks hooks);
  ~StreamEngine();  // shuts down, then waits for the worker
  StreamEngine(const StreamEngine&) = delete;
  StreamEngine& operator=(const StreamEngine&) = delete;

  // Queues samples at a supported rate (supported_sample_rate; converted to
  // 16 kHz by one resampler kept across accepts, so the number of samples
  // queued does not depend on how the input is cut into batches; another
  // rate first ends the input at the old one, and input_finished flushes the
  // resampler's last samples). The buffer never holds more than capacity_ms of 16 kHz audio,
  // counted after the conversion, so neither the input rate nor the batch
  // size can make it grow past that. The blocking form waits while the
  // buffer is full, and queues a batch larger than the whole buffer in
  // buffer-sized pieces as room appears; the trying form takes a batch only
  // whole: VANTOR_BUFFER_FULL when it does not fit now, VANTOR_INVALID_PARAM
  // when it is larger than the whole buffer (VANTOR_BUFFER_FULL too while a
  // blocking accept waits for room). VANTOR_INVALID_PARAM for an
  // unsupported rate, a bad count or pointer, and after input_finished until
  // the next reset; VANTOR_STOPPED once the stream is shut down (pieces of a
  // batch queued before then stay queued).
  std::int32_t accept(std::int32_t rate, const float* samples, std::int32_t count, bool try_mode);
  // Returns once every sample accepted before the call has been decoded and
  // its result published (and, after input_finished, the final result).
  std::int32_t process();
  // Copies the current result into out; the texts are released with
  // free_stream_result.
  std::int32_t result(VantorStreamResultRecord& out);
  // Fills the buffer counters; VANTOR_INVALID_PARAM unless info was prepared
  // by vantor_stream_buffer_info_init.
  std::int32_t buffer_info(VantorStreamBufferInfoRecord& info);
  // No more input: the open utterance is decoded to the end and the result
  // becomes final.
  std::int32_t input_finished();
  // Starts a new stretch: results, endpoint and finish are cleared, the
  // segment number goes up, queued audio stays.
  std::int32_t reset();

  // The handle was destroyed: calls waiting in accept or process return
  // VANTOR_STOPPED, the worker ends; the stream is released with the last
  // reference to it.
  void shut_down();

  const TestHooks& hooks() const { return hooks_; }

 private:
  struct Chunk {
    std::vector<float> samples;
    std::chrono::steady_clock::time_point accepted_at;
  };
  struct Snapshot {
    std::string text, json;
    bool is_final = false, is_endpoint = false;
    int segment_id = 0;
    std::uint64_t open_utterance_samples = 0;
  };

  // Queues converted samples, waiting for room unless try_mode (then
  // VANTOR_BUFFER_FULL). Under accept_mutex_.
  std::int32_t queue_piece(std::vector<float> piece, bool try_mode, bool& blocked);
  void worker_loop();
  void decode(const std::vector<float>& samples);  // under decode_mutex_
  void finish_input();                             // under decode_mutex_
  void confirm(HeardUtterance utterance);          // labels its speakers, final; under decode_mutex_
  void update_endpoint();                          // under decode_mutex_
  Snapshot snapshot();                             // under decode_mutex_

  std::size_t capacity_samples() const;

  EngineSetup setup_;
  StreamSettings settings_;
  TestHooks hooks_;

  // The conversion of the input to 16 kHz, kept across accepts so pieces of
  // any size give the samples the whole would; under accept_mutex_ (taken
  // before mutex_).
  std::mutex accept_mutex_;
  std::optional<Resampler> resampler_;

  // Buffer, counters and the published result, under mutex_.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Chunk> queue_;
  std::uint64_t queued_samples_ = 0, accepted_samples_ = 0, processed_samples_ = 0;
  std::uint64_t result_sequence_ = 0, accept_block_count_ = 0;
  int accept_waiters_ = 0, high_watermark_ms_ = 0;
  std::int64_t max_pending_age_ms_ = 0;
  double accept_blocked_ms_ = 0, processing_ms_ = 0;
  std::int32_t last_error_ = VANTOR_OK;
  bool worker_busy_ = false, finish_requested_ = false, finish_done_ = false, stopping_ = false;
  Snapshot published_;

  // Decoder state, under decode_mutex_ (the worker holds it while decoding).
  std::mutex decode_mutex_;
  Transcriber transcriber_;
  // Speakers are labelled as utterances become final and keep their labels;
  // they go on across resets, which start a new stretch of the same input.
  LiveSpeakers speakers_;
  std::uint64_t stretch_start_ = 0, last_speech_end_ = 0, partial_at_ = 0;
  std::uint64_t partial_of_ = UINT64_MAX;  // the utterance whose partials partial_at_ counts
  bool had_speech_ = false, endpoint_ = false, final_ = false;
  int segment_id_ = 0;
  std::vector<Segment> confirmed_, unconfirmed_;

  std::thread worker_;
};

void free_stream_result(VantorStreamResultRecord& out);

}  // namespace vantor
