#pragma once
// Real English speech recognition over Debian's pocketsphinx.
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "recognizer.h"

namespace vantor {

struct PocketsphinxModel {
  std::filesystem::path acoustic_model;  // folder ("-hmm")
  std::filesystem::path language_model;  // ("-lm")
  std::filesystem::path dictionary;      // ("-dict")
};

// Loads the model; fails with a readable reason when pocketsphinx refuses it.
// Words carry speaker 0; fillers and silences are left out; word times are
// from the utterance's own start and inside its audio.
//
// One decoder hears the whole input as one recording, the audio between
// utterances too, and decodes it as it arrives: its noise estimate and its
// running cepstral mean go on from one utterance to the next, as in a
// recording decoded in one piece (starting each utterance afresh loses the
// most words in steady noise). The decoder's own utterance starts with each
// utterance, so what it heard in the pause before is no part of it (its
// final pass covers the utterance alone). Only the first utterance waits:
// its decoding starts once its first kSeedSeconds are in (or at its end,
// when it is shorter), with the running mean set to the mean of that audio
// rather than the model's initial guess. A stream hears its audio as a batch run of the same audio does, so
// both give (nearly) the same words.
inline constexpr double kSeedSeconds = 4.0;

// The search settings the recogniser adds to pocketsphinx's defaults, as
// command-line pairs (for a benchmark that compares with plain pocketsphinx).
std::span<const char* const> pocketsphinx_search_settings();

std::expected<std::unique_ptr<Recognizer>, std::string> make_pocketsphinx_recognizer(const PocketsphinxModel& model);

}  // namespace vantor
