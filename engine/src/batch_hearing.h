#pragma once
// A batch run's listening: the utterances of a recording, heard from its
// file by one worker on the caller's thread, or by a pool of workers that
// share the recording out in sections (recording_sections.h), hear them at
// once with a recogniser each, and hand them back in time order.
//
// Guaranteed: with one worker, the utterances a Transcriber gives for the
// whole file; with more, the same apart from where sections meet: there the
// splitter and the recogniser start afresh, as at the start of a recording,
// and a voice change inside an utterance is looked for with the statistics
// of its own section so far. Memory per worker does not grow with the
// file's length (each reads its section in blocks). A stop reaches every
// worker at its next block, and the call returns without waiting for a
// worker that is still loading its recogniser: each thread of the pool owns
// what it uses (its reader and recogniser, the run's shared state) and ends
// by itself.
// Not guaranteed: the order in which sections are heard, or in which their
// utterances are logged.
// Thread rule: one call per run; the pool's threads log through the run's
// control from their own threads.
#include <cstdint>
#include <expected>
#include <memory>
#include <vector>

#include "audio_file.h"
#include "recognizer.h"
#include "run_control.h"
#include "speaker_clustering.h"
#include "transcriber.h"
#include "utterance_splitter.h"
#include "voice_stats.h"

namespace vantor {

// The splitter of a batch run: no lull. A lull ends the recogniser's
// utterance early so that a stream's final comes sooner; a batch run, which
// has no one waiting, would only lose the words' context at every pause
// inside a sentence (over a point of word error rate on the word benchmark).
constexpr SplitterSettings kBatchSplitter = [] {
  SplitterSettings s;
  s.lull_frames = s.pause_frames;
  return s;
}();

struct HeardRecording {
  std::vector<HeardUtterance> utterances;  // in time order
  VoiceStats voice;                        // of all the utterances' voiced frames
  std::uint64_t samples = 0;               // 16 kHz samples heard
};

// Hears the recording that `reader` has opened and not yet read, on
// `workers` workers: the caller's thread with `recognizer`, and threads of
// their own with recognisers from its maker. Every worker reads the file
// the reader opened (AudioFileReader::another), even once its path names
// another. Fails with the reader's codes, VANTOR_STOPPED once `control` is
// stopped, VANTOR_RUNTIME_ERROR when a worker cannot go on.
std::expected<HeardRecording, std::int32_t> hear_recording(AudioFileReader reader, Recognizer& recognizer,
                                                           const SpeakerSettings& speakers, int workers,
                                                           const std::shared_ptr<RunControl>& control);

}  // namespace vantor
