/*
 * Runs one speech stream: callers' audio is resampled and queued in a bounded buffer, and a single
 * worker thread decodes it and publishes a snapshot of text, JSON and flags that readers copy.
 * Three locks divide the state: accept_mutex_ covers the resampler, decode_mutex_ the transcriber,
 * the speakers and the segments being built, and mutex_ the queue, counters, flags and published
 * snapshot. Where two are held, mutex_ is taken last. One condition variable, changed_, wakes
 * waiting accepts, process() and the worker, so changes that they wait for are followed by
 * notify_all.
 */
#include "stream_engine.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <span>
#include <utility>

#include "audio_file.h"
#include "c_text.h"

namespace vantor {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint64_t kSamplesPerMs = kEngineSampleRate / 1000;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

}  // namespace

// Checks the caller's configuration and lays it over the defaults. For most fields zero or a
// negative value means "keep the default", so a rule cannot be switched off by passing 0.
std::expected<StreamSettings, SetupFailure> stream_settings_from(const VantorStreamConfig& cfg) {
  const struct {
    const char* name;
    float value;
  } floats[] = {{"rule1MinTrailingSilence", cfg.rule1_min_trailing_silence},
                {"rule2MinTrailingSilence", cfg.rule2_min_trailing_silence},
                {"rule3MinUtteranceLength", cfg.rule3_min_utterance_length},
                {"whisperTemperature", cfg.whisper_temperature},
                {"whisperTemperatureInc", cfg.whisper_temperature_inc},
                {"vadThreshold", cfg.vad_threshold},
                {"vadSamplesOverlap", cfg.vad_samples_overlap},
                {"vadMaxSpeechDurationS", cfg.vad_max_speech_duration_s},
                {"qwen3Temperature", cfg.qwen3_temperature},
                {"qwen3TopP", cfg.qwen3_top_p}};
  for (const auto& f : floats) {
    // Tested before the range checks because NaN fails each comparison there: it would pass the
    // upper bound and silently keep the default.
    if (!std::isfinite(f.value))
      return std::unexpected(SetupFailure{VANTOR_INVALID_PARAM, std::string(f.name) + " is not a finite number"});
  }

  StreamSettings s;
  // The rules become sample and frame counts: the bound keeps those in range.
  const struct {
    const char* name;
    float value;
    double& setting;
  } rules[] = {{"rule1MinTrailingSilence", cfg.rule1_min_trailing_silence, s.rule1_silence_s},
               {"rule2MinTrailingSilence", cfg.rule2_min_trailing_silence, s.rule2_silence_s},
               {"rule3MinUtteranceLength", cfg.rule3_min_utterance_length, s.rule3_utterance_s}};
  for (const auto& r : rules) {
    if (r.value > kMaxRuleSeconds)
      return std::unexpected(SetupFailure{VANTOR_INVALID_PARAM, std::string(r.name) + " is above " +
                                                        std::to_string(static_cast<int>(kMaxRuleSeconds)) + " seconds"});
    if (r.value > 0) r.setting = r.value;
  }
  if (cfg.async_buffer_capacity_ms > 0) s.capacity_ms = cfg.async_buffer_capacity_ms;
  s.endpoints = cfg.enable_endpoint != 0;
  if (cfg.partial_decode_interval_ms > 0) s.partial_interval_ms = cfg.partial_decode_interval_ms;
  // Milliseconds become 10 ms frames, with a lower bound of 5: 500 ms gives 50 frames, 30 ms gives
  // 3 and is raised to 5.
  if (cfg.vad_min_silence_ms > 0) s.splitter.pause_frames = std::max(5, cfg.vad_min_silence_ms / 10);
  if (cfg.vad_min_speech_ms > 0) s.splitter.min_voiced_frames = std::clamp(cfg.vad_min_speech_ms / 10, 1, 50);
  // Unlike its neighbours this takes 0 as a real value, meaning no preroll; only a negative one
  // keeps the default.
  if (cfg.vad_speech_pad_ms >= 0) s.splitter.preroll_frames = std::clamp(cfg.vad_speech_pad_ms / 10, 0, 50);
  // Must follow the rules loop, which writes rule3_utterance_s through its reference. At 100
  // frames a second, 20 s gives 2000 frames.
  s.splitter.max_utterance_frames = static_cast<int>(s.rule3_utterance_s * 100);
  return s;
}

StreamEngine::StreamEngine(EngineSetup setup, StreamSettings settings, TestHooks hooks)
    : setup_(std::move(setup)),
      settings_(settings),
      hooks_(std::move(hooks)),
      transcriber_(*setup_.recognizer, setup_.recognizer->voice_features(), settings.splitter, setup_.speakers),
      speakers_(setup_.speakers) {
  // Needs no lock, as the worker does not exist yet. It gives result() something to return before
  // any audio has been decoded.
  published_ = snapshot();
  worker_ = std::thread([this] { worker_loop(); });
}

// The worker finishes a batch it has already taken, then leaves without decoding what is still
// queued.
StreamEngine::~StreamEngine() {
  shut_down();
  worker_.join();
}

void StreamEngine::shut_down() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
}

std::size_t StreamEngine::capacity_samples() const {
  return static_cast<std::size_t>(settings_.capacity_ms) * kSamplesPerMs;
}

// Adds one resampled piece to the queue, waiting for room unless try_mode is set. A piece must not
// exceed the capacity, since full() would then hold even for an empty queue and the wait could end
// only by a shutdown.
std::int32_t StreamEngine::queue_piece(std::vector<float> piece, bool try_mode, bool& blocked) {
  const std::size_t n = piece.size();
  const std::size_t capacity = capacity_samples();
  std::unique_lock lock(mutex_);
  if (stopping_) return VANTOR_STOPPED;
  auto full = [&] { return queued_samples_ + n > capacity; };
  if (full()) {
    if (try_mode) return VANTOR_BUFFER_FULL;
    const auto waited_from = Clock::now();
    ++accept_waiters_;
    // The caller passes the same flag for each piece of a batch, so an accept that waits several
    // times counts as one block.
    if (!std::exchange(blocked, true)) ++accept_block_count_;
    changed_.wait(lock, [&] { return !full() || stopping_; });
    --accept_waiters_;
    accept_blocked_ms_ += ms_since(waited_from);
    if (stopping_) return VANTOR_STOPPED;
  }
  if (n == 0) return VANTOR_OK;
  queued_samples_ += n;
  accepted_samples_ += n;
  high_watermark_ms_ = std::max(high_watermark_ms_, static_cast<int>(queued_samples_ / kSamplesPerMs));
  queue_.push_back({std::move(piece), Clock::now()});
  lock.unlock();
  changed_.notify_all();
  return VANTOR_OK;
}

std::int32_t StreamEngine::accept(std::int32_t rate, const float* samples, std::int32_t count, bool try_mode) {
  if (!supported_sample_rate(rate) || count < 0 || (count > 0 && samples == nullptr)) return VANTOR_INVALID_PARAM;
  // One accept at a time feeds the resampler; a trying accept does not wait
  // behind a blocking one that waits for room.
  std::unique_lock accepting(accept_mutex_, std::defer_lock);
  if (!try_mode) accepting.lock();
  else if (!accepting.try_lock()) return VANTOR_BUFFER_FULL;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return VANTOR_STOPPED;
    // After input_finished() no more audio is taken until reset() clears the flag.
    if (finish_requested_) return VANTOR_INVALID_PARAM;
  }
  std::span<const float> input(samples, static_cast<std::size_t>(count));
  const std::size_t capacity = capacity_samples();
  bool blocked = false;

  // Another rate ends the input at the old one: its last samples go first.
  std::vector<float> tail;
  const bool new_rate = !resampler_ || resampler_->rate() != rate;
  std::optional<Resampler> fresh;
  // Built beside the old resampler, so that a trying accept refused below leaves resampler_ as it
  // was.
  if (new_rate) fresh.emplace(rate);
  if (try_mode) {
    // Taken whole or not at all, and the resampler moves only when it is.
    const std::size_t tail_size = new_rate && resampler_ ? resampler_->pending() : 0;
    const std::size_t total = tail_size + (new_rate ? *fresh : *resampler_).output_for(input.size());
    // More than the whole buffer could never fit, so the caller gets an error instead of a "full"
    // that would invite endless retries.
    if (total > capacity) return VANTOR_INVALID_PARAM;
    std::lock_guard lock(mutex_);
    // The lock is released before the piece is queued, but the room cannot shrink meanwhile:
    // whatever adds to the queue holds accept_mutex_, and the worker only removes.
    if (queued_samples_ + total > capacity) return VANTOR_BUFFER_FULL;
  }
  if (new_rate) {
    if (resampler_) resampler_->finish(tail);
    resampler_ = std::move(fresh);
  }
  if (try_mode) {
    std::vector<float> all = std::move(tail);
    resampler_->push(input, all);
    return queue_piece(std::move(all), true, blocked);
  }
  if (!tail.empty())
    if (auto code = queue_piece(std::move(tail), false, blocked); code != VANTOR_OK) return code;
  // Converted a piece at a time, so the engine never holds more than one
  // buffer's worth of a batch that is still waiting to be queued.
  while (!input.empty()) {
    // At least one sample is taken even if input_for() yields 0, so the loop always advances.
    const std::size_t take = std::clamp<std::size_t>(resampler_->input_for(capacity), 1, input.size());
    std::vector<float> piece;
    resampler_->push(input.first(take), piece);
    input = input.subspan(take);
    if (auto code = queue_piece(std::move(piece), false, blocked); code != VANTOR_OK) return code;
  }
  return VANTOR_OK;
}

// Waits until the audio accepted before this call has been decoded and published, and any
// requested finish is done. Audio accepted later does not lengthen the wait for samples. The
// worker does not clear last_error_ after a good batch, so an earlier failure is still returned.
std::int32_t StreamEngine::process() {
  std::unique_lock lock(mutex_);
  const std::uint64_t target = accepted_samples_;
  changed_.wait(lock, [&] {
    return stopping_ || (processed_samples_ >= target && (!finish_requested_ || finish_done_));
  });
  return stopping_ ? VANTOR_STOPPED : last_error_;
}

std::int32_t StreamEngine::result(VantorStreamResultRecord& out) {
  std::lock_guard lock(mutex_);
  const bool empty = hooks_.empty_results;
  out.text = copy_c_text(empty ? std::string() : published_.text);
  // If the copy failed the size is 0 as well, so it never promises bytes behind a null pointer.
  out.text_size = empty || out.text == nullptr ? 0 : published_.text.size();
  out.json = copy_c_text(empty ? std::string() : published_.json);
  out.json_size = empty || out.json == nullptr ? 0 : published_.json.size();
  out.is_final = published_.is_final ? 1 : 0;
  out.is_endpoint = published_.is_endpoint ? 1 : 0;
  out.segment_id = published_.segment_id;
  return VANTOR_OK;
}

std::int32_t StreamEngine::buffer_info(VantorStreamBufferInfoRecord& info) {
  if (info.struct_size != VANTOR_STREAM_BUFFER_INFO_SIZE) return VANTOR_INVALID_PARAM;
  std::lock_guard lock(mutex_);
  info.enabled = 1;
  info.capacity_ms = settings_.capacity_ms;
  info.queued_audio_ms = static_cast<std::int32_t>(queued_samples_ / kSamplesPerMs);
  // Read from the snapshot, because the transcriber belongs to decode_mutex_ and asking it would
  // mean waiting for a running decode.
  info.pending_audio_ms = static_cast<std::int32_t>(published_.open_utterance_samples / kSamplesPerMs);
  info.high_watermark_ms = high_watermark_ms_;
  info.oldest_pending_age_ms = queue_.empty() ? 0 : static_cast<std::int64_t>(ms_since(queue_.front().accepted_at));
  // The stored maximum is updated only when the worker takes a chunk, so the one still waiting is
  // compared here.
  info.max_pending_age_ms = std::max(max_pending_age_ms_, info.oldest_pending_age_ms);
  info.worker_busy = worker_busy_ ? 1 : 0;
  info.accept_waiters = accept_waiters_;
  info.accepted_samples = accepted_samples_;
  info.processed_samples = processed_samples_;
  info.result_sequence = result_sequence_;
  info.accept_block_count = accept_block_count_;
  info.accept_blocked_ms = accept_blocked_ms_;
  info.processing_ms = processing_ms_;
  info.last_error = last_error_;
  return VANTOR_OK;
}

std::int32_t StreamEngine::input_finished() {
  {
    // The resampler's last samples are part of the input.
    std::lock_guard accepting(accept_mutex_);
    if (resampler_) {
      std::vector<float> tail;
      resampler_->finish(tail);
      bool blocked = false;
      if (auto code = queue_piece(std::move(tail), false, blocked); code != VANTOR_OK) return code;
    }
  }
  {
    std::lock_guard lock(mutex_);
    // A repeated call leaves finish_done_ alone, so the worker does not finish the same input
    // twice.
    if (!finish_requested_) finish_done_ = false;
    finish_requested_ = true;
  }
  changed_.notify_all();
  return VANTOR_OK;
}

// Starts a new segment, first waiting for a running decode to end. Chunks still queued and the
// sample counters are kept, and so are the speakers learned so far, which keeps their numbers the
// same across segments.
std::int32_t StreamEngine::reset() {
  std::lock_guard decode_lock(decode_mutex_);
  // The audio not yet heard is heard as a pause: the recording goes on.
  transcriber_.drop_utterance();
  stretch_start_ = transcriber_.position();
  had_speech_ = endpoint_ = final_ = false;
  confirmed_.clear();
  unconfirmed_.clear();
  ++segment_id_;
  Snapshot fresh = snapshot();
  {
    std::lock_guard lock(mutex_);
    finish_requested_ = finish_done_ = false;
    published_ = std::move(fresh);
    ++result_sequence_;
  }
  changed_.notify_all();
  return VANTOR_OK;
}

void StreamEngine::confirm(HeardUtterance utterance) {
  // The order matters: the stretches need their speakers before the words can take them, and the
  // words are moved away when segments are made.
  speakers_.label(utterance.stretches, transcriber_.floor());
  give_words_speakers(utterance.words, utterance.stretches);
  auto segments = segments_from_utterance(std::move(utterance.words), setup_.script, setup_.punctuate);
  confirmed_.insert(confirmed_.end(), std::make_move_iterator(segments.begin()), std::make_move_iterator(segments.end()));
  unconfirmed_.clear();
  had_speech_ = true;
  last_speech_end_ = utterance.end;
  if (utterance.length_cut) endpoint_ = settings_.endpoints;
}

void StreamEngine::decode(const std::vector<float>& samples) {
  for (HeardUtterance& u : transcriber_.push(samples)) confirm(std::move(u));
  if (transcriber_.in_utterance()) {
    // The utterance's start serves as its identity. A new one restarts the interval, so its
    // partials are not timed from the previous utterance.
    if (partial_of_ != transcriber_.utterance_start()) {
      partial_of_ = transcriber_.utterance_start();
      partial_at_ = partial_of_;
    }
    const std::uint64_t interval = static_cast<std::uint64_t>(settings_.partial_interval_ms) * kSamplesPerMs;
    // Partial decoding repeats the open utterance, hence the interval: 500 ms at 16 kHz means
    // every 8000 samples. With nothing unconfirmed to show, it runs at once.
    if (transcriber_.position() >= partial_at_ + interval || unconfirmed_.empty()) {
      std::vector<Word> words = transcriber_.partial_words();
      // Not final: the speaker the voice so far suggests, which may change.
      const int guess = speakers_.guess(transcriber_.open_voice(), transcriber_.floor());
      for (Word& w : words) w.speaker = guess;
      unconfirmed_ = segments_from_utterance(std::move(words), setup_.script, false);
      partial_at_ = transcriber_.position();
    }
  }
  update_endpoint();
}

// Sets the endpoint once enough silence has passed: since the last speech under rule 2, or since
// the segment began under rule 1 if nothing was said. Once set it stays until reset().
void StreamEngine::update_endpoint() {
  if (!settings_.endpoints || transcriber_.in_utterance() || endpoint_) return;
  const std::uint64_t now = transcriber_.position();
  if (had_speech_) {
    endpoint_ = now - last_speech_end_ >= static_cast<std::uint64_t>(settings_.rule2_silence_s * kEngineSampleRate);
  } else {
    endpoint_ = now - stretch_start_ >= static_cast<std::uint64_t>(settings_.rule1_silence_s * kEngineSampleRate);
  }
}

void StreamEngine::finish_input() {
  for (HeardUtterance& u : transcriber_.finish()) confirm(std::move(u));
  final_ = true;
}

// Reads decoder state, so the caller holds decode_mutex_, except in the constructor, before the
// worker starts.
StreamEngine::Snapshot StreamEngine::snapshot() {
  StreamView view{confirmed_, unconfirmed_, segment_id_};
  Snapshot s;
  s.text = stream_text(view, setup_.script);
  s.json = stream_detail_json(view, setup_.script);
  s.is_final = final_;
  s.is_endpoint = endpoint_;
  s.segment_id = segment_id_;
  s.open_utterance_samples = transcriber_.in_utterance() ? transcriber_.position() - transcriber_.utterance_start() : 0;
  return s;
}

void StreamEngine::worker_loop() {
  pthread_setname_np(pthread_self(), "vantor-stream");
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || !queue_.empty() || (finish_requested_ && !finish_done_); });
    if (stopping_) return;
    std::vector<Chunk> batch(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
    queue_.clear();
    const bool finishing = finish_requested_ && !finish_done_;
    std::uint64_t taken = 0;
    for (const Chunk& c : batch) {
      taken += c.samples.size();
      max_pending_age_ms_ = std::max(max_pending_age_ms_, static_cast<std::int64_t>(ms_since(c.accepted_at)));
    }
    // Room is given back when the batch is taken, not when it is decoded, so callers can refill
    // the buffer during a long decode.
    queued_samples_ -= taken;
    worker_busy_ = true;
    lock.unlock();
    changed_.notify_all();  // room in the buffer for waiting accepts

    if (hooks_.worker_delay_ms > 0) {
      // Ends early when the stream shuts down, so a destroy never waits it out.
      std::unique_lock delay_lock(mutex_);
      changed_.wait_for(delay_lock, std::chrono::milliseconds(hooks_.worker_delay_ms), [&] { return stopping_; });
    }
    const auto started = Clock::now();
    {
      // Publishing under the decoder lock keeps a reset that ran meanwhile
      // from being overwritten by this older result.
      std::lock_guard decode_lock(decode_mutex_);
      std::int32_t error = VANTOR_OK;
      try {
        for (const Chunk& c : batch) decode(c.samples);
        // Finishing waits for a round without audio. If chunks came along with the request, they
        // are decoded now, finish_done_ stays false, and the loop comes straight back with an
        // empty batch.
        if (finishing && batch.empty()) finish_input();
      } catch (...) {
        // The rest of the batch is skipped but still counted as processed below; otherwise
        // process() would wait forever for those samples.
        error = VANTOR_RUNTIME_ERROR;
      }
      Snapshot snap = snapshot();
      // Taken while decode_mutex_ is still held, the same order as in reset(). It stays locked
      // into the next wait, which needs it.
      lock.lock();
      processing_ms_ += ms_since(started);
      processed_samples_ += taken;
      worker_busy_ = false;
      if (error != VANTOR_OK) last_error_ = error;
      // A reset may have withdrawn the request since the batch was taken; finish_done_ then stays
      // false for the next one.
      if (finishing && batch.empty() && finish_requested_) finish_done_ = true;
      published_ = std::move(snap);
      ++result_sequence_;
    }
    changed_.notify_all();
  }
}

// Releases the copies made by result(). Clearing the record makes a second call harmless, as
// freeing null does nothing.
void free_stream_result(VantorStreamResultRecord& out) {
  std::free(const_cast<char*>(out.text));
  std::free(const_cast<char*>(out.json));
  out = VantorStreamResultRecord{};
}

}  // namespace vantor
