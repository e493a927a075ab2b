#pragma once
// How a batch run shares a recording out among workers: how many hear it,
// and where the sections that each hears on its own begin.
//
// A section begins in a pause that the utterance splitter finds over the
// whole recording, a noise window before the utterance that ends the pause
// (never before the end of the utterance before it), so a splitter started
// there meets that utterance as the splitter of the whole recording does:
// it has heard a window of the pause, which is what its noise floor looks
// back on. The recogniser that starts there begins as at the start of a
// recording (its running cepstral mean seeded from its first utterance), so
// a section's edge costs no more than the start of a recording does.
//
// Guaranteed: section starts are whole frames, rise, and fall only where the
// splitter is between utterances (never at a cut for length); a recording
// with no such pause after the first target is one section.
// Not guaranteed: sections of equal length (each ends at a pause).
// Not thread-safe: one owner feeds the events in order.
#include <cstdint>
#include <optional>

#include "audio_file.h"
#include "utterance_splitter.h"

namespace vantor {

// Sections last about this long, or a little less when that keeps every
// worker busy to the end (section_length).
inline constexpr std::uint64_t kSectionSamples = std::uint64_t{180} * kEngineSampleRate;
// More workers than this gain little: each holds a recogniser of its own.
inline constexpr int kMaxWorkers = 8;

// The cores this process may run on (its CPU affinity), at least 1.
int usable_cores();

// The workers for a recording of `samples` 16 kHz samples on `cores` cores:
// one per core, at most kMaxWorkers, and no more than there are whole
// sections in the recording (one for a recording shorter than two).
int worker_count(std::uint64_t samples, int cores);

// The length the sections of a recording aim at for `workers` workers: the
// recording cut into a whole multiple of `workers` sections of at most
// kSectionSamples (more than half of it when workers came from
// worker_count), so that the workers' last sections end about together.
std::uint64_t section_length(std::uint64_t samples, int workers);

// Finds where sections begin in the splitter's events over a whole
// recording, in order.
class SectionCutter {
 public:
  // Sections of about `length` samples (above 0) in a recording of `samples`.
  SectionCutter(std::uint64_t length, std::uint64_t samples, const SplitterSettings& splitter);

  // The start of a new section that this event shows, if any: at the first
  // utterance that begins at or after the next multiple of the length, as
  // long as the rest of the recording holds at least half a section.
  std::optional<std::uint64_t> cut(const SplitterEvent& event);

 private:
  std::uint64_t length_, samples_, lead_;
  std::uint64_t next_ = 0;          // no section begins before this utterance start
  std::uint64_t last_end_ = 0;      // the end of the last utterance
  bool after_pause_ = true;         // the next begin follows a pause, not a cut for length
};

}  // namespace vantor
