#pragma once
// The deterministic back end for tests: each voiced stretch of an utterance
// is one word chosen by its pitch. Pitches from 200 Hz up pick one of eight
// words per 100 Hz band; from 1000 Hz up the same eight words again, in a
// second voice: its voice features are only that, the band a frame's pitch
// lies in, so tones below 1000 Hz are one speaker and tones above another.
// The language picks English, Chinese or Japanese words.
#include <memory>

#include "recognizer.h"

namespace vantor {

std::unique_ptr<Recognizer> make_tone_recognizer(Script script);

// The pitch of a stretch of 16 kHz samples from its zero crossings (Hz);
// noise far below the stretch's peak neither adds crossings nor time.
double estimate_pitch_hz(std::span<const float> samples);

}  // namespace vantor
