#pragma once
// Telling speakers apart from stretches of voice: where one voice gives way
// to another inside an utterance, which stretches share a speaker (all of a
// recording at once for a batch run, one after another for a stream), and
// the smoothing of turns too short to be a speaker's. Speakers are numbered
// from 0 in the order in which they first speak.
//
// Guaranteed: every stretch gets a speaker from 0 (one without voice takes
// its voiced neighbour's); numbers appear in order of first appearance with
// none skipped; with num_speakers above 0 no more speakers than that are
// given, and exactly that many when there are that many voiced stretches
// (a fixed count keeps a speaker's only turn, however short); num_speakers
// 1 gives every stretch speaker 0. split_by_voice's stretches tile the range
// asked for and hold at least min_change_frames voiced frames on each side
// of a cut. LiveSpeakers never changes a label it has given, and guess()
// learns nothing. Clustering keeps memory linear in the stretches.
// Not guaranteed: the true speaker count when num_speakers is unset (the
// stopping rule is the benchmark's choice, measured on synthetic meetings);
// that a stream and a batch run of the same audio give the same labels (a
// stream decides with what it has heard so far).
// Not thread-safe: the functions touch only their arguments, so distinct
// recordings may be labelled on distinct threads; one LiveSpeakers has one
// owner.
#include <cstdint>
#include <vector>

#include "voice_features.h"
#include "voice_stats.h"

namespace vantor {

// The values are the speaker benchmark's choice (bench/engine/speaker_bench):
// over its meetings every count came out right for clustering penalties from
// 1.7 to 2.2 and change penalties from 2 to 3, and no turn of a real
// sentence held less than 0.5 s of voice.
struct SpeakerSettings {
  int num_speakers = 0;            // above 0: exactly that many, as far as there are stretches
  bool merge_short_turns = true;   // turns of less voice than short_turn_s go to a neighbour
  BicSettings clustering{2.0};     // when two clusters of a recording are one speaker
  // When an utterance of a stream is its speaker's: a stream decides on each
  // utterance with what it has heard so far, where fewer frames speak for a
  // voice, so it takes a new speaker a little sooner.
  BicSettings live_clustering{1.7};
  BicSettings change{2.5};         // when a voice changes inside an utterance
  int min_change_frames = 60;      // voiced frames on each side of a change
  double short_turn_s = 0.3;       // seconds of voiced frames
  double floor_share = 0.01;       // covariance floor, of the recording's variance
};

// A stretch of one voice: its samples on the recording's axis and the
// statistics of its voiced frames (empty when it has none).
struct Stretch {
  std::uint64_t begin = 0, end = 0;
  VoiceStats stats;
  int speaker = -1;
};

// The variance floor for the clusters of a recording whose voiced frames so
// far are `overall`.
std::vector<double> covariance_floor(const VoiceStats& overall, const SpeakerSettings& settings);

// Cuts the frames [first, end) of `frames` (recording frame indices) into
// stretches of one voice each; their sample ranges tile [begin, end_sample).
std::vector<Stretch> split_by_voice(const VoiceFrames& frames, std::uint64_t begin_sample, std::uint64_t end_sample,
                                    const std::vector<double>& floor, const SpeakerSettings& settings);

// Labels all stretches of a recording (in time order) at once.
void label_recording(std::vector<Stretch>& stretches, const std::vector<double>& floor, const SpeakerSettings& settings);

// Labels the stretches of a stream one utterance at a time: a label once
// given is never changed.
class LiveSpeakers {
 public:
  explicit LiveSpeakers(SpeakerSettings settings) : settings_(settings) {}
  // Labels an utterance's stretches (in time order) and learns from them.
  void label(std::vector<Stretch>& stretches, const std::vector<double>& floor);
  // The speaker a stretch would get now, without learning from it.
  int guess(const VoiceStats& stats, const std::vector<double>& floor) const;

 private:
  int nearest(const VoiceStats& stats, const std::vector<double>& floor, double& distance) const;

  SpeakerSettings settings_;
  std::vector<VoiceStats> speakers_;
  int last_ = 0;  // the speaker of the last labelled stretch
};

}  // namespace vantor
