/*
 * Shares out a recording by arithmetic first and by speech second: its length and the cores give a
 * worker count, that gives a target section length, and SectionCutter moves each target to a
 * pause. The cutter remembers where the last utterance ended and whether that was a cut for
 * length, so it needs the begin and end events in order.
 */
#include "recording_sections.h"

#include <sched.h>

#include <algorithm>
#include <thread>
#include <utility>

namespace vantor {

int usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  // More CPUs than the set holds: the machine's count stands in.
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

int worker_count(std::uint64_t samples, int cores) {
  const std::uint64_t sections = samples / kSectionSamples;
  const auto most = static_cast<std::uint64_t>(std::clamp(cores, 1, kMaxWorkers));
  return static_cast<int>(std::clamp<std::uint64_t>(sections, 1, most));
}

std::uint64_t section_length(std::uint64_t samples, int workers) {
  const auto w = static_cast<std::uint64_t>(std::max(1, workers));
  // Rounds up: 400 s for 2 workers is more than one round of 2 × 180 s, so 2 rounds give 4
  // sections of 100 s.
  const std::uint64_t rounds = std::max<std::uint64_t>(1, (samples + w * kSectionSamples - 1) / (w * kSectionSamples));
  return std::max<std::uint64_t>(kFrameSamples, samples / (w * rounds));
}

SectionCutter::SectionCutter(std::uint64_t length, std::uint64_t samples, const SplitterSettings& splitter)
    : length_(std::max<std::uint64_t>(1, length)),
      samples_(samples),
      lead_(static_cast<std::uint64_t>(std::max(1, splitter.noise_window_frames)) * kFrameSamples),
      next_(length_) {}

std::optional<std::uint64_t> SectionCutter::cut(const SplitterEvent& event) {
  if (event.kind == SplitterEvent::Kind::end) {
    last_end_ = event.sample;
    after_pause_ = !event.length_cut;
    return std::nullopt;
  }
  if (event.kind != SplitterEvent::Kind::begin) return std::nullopt;
  const bool after_pause = std::exchange(after_pause_, true);
  if (!after_pause || event.sample < next_) return std::nullopt;
  // Splitter positions are whole frames: so is the start.
  const std::uint64_t start = std::max(last_end_, event.sample > lead_ ? event.sample - lead_ : 0);
  if (samples_ < start + length_ / 2) return std::nullopt;
  // Targets stay on multiples of the length: at 100 s, a begin at 250 s makes 300 s the next one,
  // and the target passed at 200 s opens no section of its own.
  next_ = (event.sample / length_ + 1) * length_;
  return start;
}

}  // namespace vantor
