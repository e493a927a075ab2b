#pragma once
// Diarization error rate: missed speech, false alarm and speaker confusion
// over the reference's speech time, on 10 ms frames, leaving out a collar
// around each reference turn's edges, after the one-to-one mapping of
// found speakers to reference speakers that agrees most.
#include <vector>

namespace wer {

struct SpeakerTurn {
  double start = 0, end = 0;
  int speaker = 0;
};

struct DiarizationScore {
  double speech = 0, missed = 0, false_alarm = 0, confusion = 0;  // seconds
  double rate() const { return speech > 0 ? (missed + false_alarm + confusion) / speech : 0; }
};

DiarizationScore score_diarization(const std::vector<SpeakerTurn>& reference, const std::vector<SpeakerTurn>& found,
                                   double collar_s = 0.25);

}  // namespace wer
