#pragma once
// The deterministic back end for tests: each voiced stretch of an utterance
// is one word chosen by its pitch. Pitches from 200 Hz up pick one of eight
// words per 100 Hz band; from 1000 Hz up the same eight words again, spoken
// by a second speaker (when speakers are told apart). The language picks
// English, Chinese or Japanese words.
#include <memory>

#include "recognizer.h"

namespace vantor {

struct ToneOptions {
  Script script = Script::latin;
  bool separate_speakers = true;
};

std::unique_ptr<Recognizer> make_tone_recognizer(ToneOptions options);

// The pitch of a stretch of 16 kHz samples from its zero crossings (Hz).
double estimate_pitch_hz(std::span<const float> samples);

}  // namespace vantor
