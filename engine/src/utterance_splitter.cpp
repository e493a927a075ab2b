/*
 * Finds utterances by judging the level of one fixed-length frame after another. feed gathers
 * samples into whole frames, voiced compares each frame with a sliding noise floor, and on_frame
 * moves the begin, lull, resume and end states along and emits the events. Positions are derived
 * from the count of frames seen, so they do not depend on how the input was divided into calls.
 * The earliest_ methods tell a reader how far the open utterance is already settled.
 */
#include "utterance_splitter.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vantor {

// Sums in double so that many small squares keep their precision; an empty frame gives 0 instead
// of a division by zero.
float frame_rms(std::span<const float> frame) {
  if (frame.empty()) return 0.0f;
  double sum = 0;
  for (float s : frame) sum += static_cast<double>(s) * s;
  return static_cast<float>(std::sqrt(sum / frame.size()));
}

// Levels are amplitudes, so decibels are divided by 20: 12 dB gives a factor of about 3.98.
UtteranceSplitter::UtteranceSplitter(SplitterSettings settings)
    : settings_(settings), margin_factor_(std::pow(10.0f, settings.noise_margin_db / 20)) {}

// Must run once per frame, while frames_seen_ is still that frame's number. Earlier frames at
// least as loud are dropped, since they leave the window before this one and can never be its
// minimum again; the front is then the floor. With the defaults a floor of 0.005 asks for about
// 0.02, while a floor of 0.002 leaves voiced_rms, 0.01, in charge. The frame counts towards its
// own floor, so the deque is never empty here.
bool UtteranceSplitter::voiced(float rms) {
  while (!quiet_frames_.empty() && quiet_frames_.back().second >= rms) quiet_frames_.pop_back();
  quiet_frames_.emplace_back(frames_seen_, rms);
  const auto window = static_cast<std::uint64_t>(std::max(1, settings_.noise_window_frames));
  while (quiet_frames_.front().first + window <= frames_seen_) quiet_frames_.pop_front();
  const float noise_floor = quiet_frames_.front().second;
  return rms >= std::max(settings_.voiced_rms, noise_floor * margin_factor_);
}

int UtteranceSplitter::cut_window() const {
  // At most half the longest utterance, so a cut always leaves room to grow.
  return std::clamp(settings_.cut_window_frames, 1, std::max(1, settings_.max_utterance_frames / 2));
}

// With the defaults, 2000 - 500 = 1500 frames, so nothing before 240000 samples into the utterance
// can be cut off.
std::uint64_t UtteranceSplitter::earliest_cut() const {
  const int free_frames = std::max(0, settings_.max_utterance_frames - cut_window());
  return utterance_start_ + static_cast<std::uint64_t>(free_frames) * kFrameSamples;
}

// Moves on with every voiced frame; by default it lies 20 frames, or 3200 samples, after the last
// one.
std::uint64_t UtteranceSplitter::earliest_pause_end() const {
  const std::uint64_t postroll =
      static_cast<std::uint64_t>(std::min(settings_.postroll_frames, settings_.pause_frames)) * kFrameSamples;
  return last_voiced_end_ + postroll;
}

std::uint64_t UtteranceSplitter::earliest_end() const { return std::min(earliest_cut(), earliest_pause_end()); }

std::uint64_t UtteranceSplitter::quietest_recent_frame() const {
  // recent_levels_.back() is the frame just seen, which ends at consumed frames.
  std::size_t quietest = recent_levels_.size() - 1;
  const std::size_t first = recent_levels_.size() - std::min(recent_levels_.size(), static_cast<std::size_t>(cut_window()));
  // Runs from newest to oldest with a strict comparison, so the latest of equally quiet frames
  // wins.
  for (std::size_t i = recent_levels_.size(); i-- > first;)
    if (recent_levels_[i] < recent_levels_[quietest]) quietest = i;
  // Turns the index into a frame number: the back is frame frames_seen_, the entry before it
  // frames_seen_ - 1. The lower bound on the next line keeps at least one frame in the utterance
  // being cut.
  const std::uint64_t frame = frames_seen_ - (recent_levels_.size() - 1 - quietest);
  return std::max(utterance_start_ + kFrameSamples, frame * kFrameSamples);
}

void UtteranceSplitter::on_frame(float rms, bool voiced, std::uint64_t frame_start, std::vector<SplitterEvent>& out) {
  const std::uint64_t frame_end = frame_start + kFrameSamples;
  recent_levels_.push_back(rms);
  while (recent_levels_.size() > static_cast<std::size_t>(std::max(1, settings_.cut_window_frames)))
    recent_levels_.pop_front();
  if (!in_utterance_) {
    if (!voiced) {
      voiced_run_ = 0;
      return;
    }
    if (voiced_run_ == 0) run_start_ = frame_start;
    // A begin is known only when the run is long enough, yet dated back. If frame 50 (sample 8000)
    // is the first voiced one, the default begin is at 6400, decided at 8480.
    if (++voiced_run_ < settings_.min_voiced_frames) return;
    const std::uint64_t preroll = static_cast<std::uint64_t>(settings_.preroll_frames) * kFrameSamples;
    // The comparison avoids unsigned wrap-around near the start of the input, and floor_ keeps the
    // pre-roll out of audio already given to an earlier utterance.
    utterance_start_ = std::max(floor_, run_start_ > preroll ? run_start_ - preroll : 0);
    in_utterance_ = true;
    silence_run_ = 0;
    lulled_ = false;
    last_voiced_end_ = frame_end;
    out.push_back({SplitterEvent::Kind::begin, utterance_start_, false, frame_end});
    return;
  }
  if (voiced) {
    // The exchange clears the flag as it reads it, so each lull gets at most one resume.
    if (std::exchange(lulled_, false)) out.push_back({SplitterEvent::Kind::resume, frame_start, false, frame_end});
    silence_run_ = 0;
    last_voiced_end_ = frame_end;
  } else if (++silence_run_ == std::max(1, settings_.lull_frames) && settings_.lull_frames < settings_.pause_frames) {
    lulled_ = true;
    out.push_back({SplitterEvent::Kind::lull, frame_end, false, frame_end});
  }
  // Tested ahead of the length limit, so a pause completed on the same frame ends the utterance
  // without opening another. By default, if the last voice ends at X, this is decided at X + 6400
  // and the end lies at X + 3200.
  const bool paused = silence_run_ >= settings_.pause_frames;
  const bool too_long =
      (frame_end - utterance_start_) >= static_cast<std::uint64_t>(settings_.max_utterance_frames) * kFrameSamples;
  if (paused) {
    const std::uint64_t postroll =
        static_cast<std::uint64_t>(std::min(settings_.postroll_frames, settings_.pause_frames)) * kFrameSamples;
    const std::uint64_t end = last_voiced_end_ + postroll;
    out.push_back({SplitterEvent::Kind::end, end, false, frame_end});
    in_utterance_ = lulled_ = false;
    voiced_run_ = 0;
    floor_ = end;
  } else if (too_long) {
    // Speech goes on: the cut goes where it is quietest, between words if
    // there is a gap at all, and the speech after it starts the next one.
    const std::uint64_t cut = quietest_recent_frame();
    out.push_back({SplitterEvent::Kind::end, cut, true, frame_end});
    // in_utterance_ stays true, so the next utterance starts without waiting for a new run of
    // voiced frames.
    out.push_back({SplitterEvent::Kind::begin, cut, false, frame_end});
    utterance_start_ = cut;
    floor_ = cut;
    lulled_ = false;
  }
}

// Samples short of a frame wait in partial_: feeding 200 leaves 40, and 120 more complete the
// second frame.
std::vector<SplitterEvent> UtteranceSplitter::feed(std::span<const float> samples) {
  std::vector<SplitterEvent> out;
  std::size_t i = 0;
  while (i < samples.size()) {
    const std::size_t take = std::min(samples.size() - i, kFrameSamples - partial_.size());
    partial_.insert(partial_.end(), samples.begin() + i, samples.begin() + i + take);
    i += take;
    if (partial_.size() == static_cast<std::size_t>(kFrameSamples)) {
      const std::uint64_t start = frames_seen_ * kFrameSamples;
      const float rms = frame_rms(partial_);
      on_frame(rms, voiced(rms), start, out);
      // Raised only after on_frame, because voiced and quietest_recent_frame take frames_seen_ as
      // the current frame's number.
      ++frames_seen_;
      partial_.clear();
    }
  }
  consumed_ += samples.size();
  return out;
}

std::vector<SplitterEvent> UtteranceSplitter::finish() {
  std::vector<SplitterEvent> out;
  if (in_utterance_) {
    const std::uint64_t end =
        std::min(consumed_, last_voiced_end_ + static_cast<std::uint64_t>(settings_.postroll_frames) * kFrameSamples);
    out.push_back({SplitterEvent::Kind::end, end, false, consumed_});
    floor_ = end;
    in_utterance_ = lulled_ = false;
  }
  voiced_run_ = 0;
  return out;
}

void UtteranceSplitter::reset_utterance() {
  // Stops the next begin from reaching back into the forgotten audio. The noise floor and frame
  // count are kept, so judging goes on without a fresh start.
  if (in_utterance_) floor_ = consumed_;
  in_utterance_ = false;
  lulled_ = false;
  voiced_run_ = 0;
  silence_run_ = 0;
}

}  // namespace vantor
