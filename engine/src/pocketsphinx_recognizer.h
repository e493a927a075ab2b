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
// from the utterance's own start and inside its audio, however many
// utterances the decoder heard before. The final words
// of an utterance come from decoding it whole, so the cepstral mean is that
// of the utterance itself; with live_partials the utterance is also decoded
// as it arrives, for partial(), at about twice the cost.
// The search settings the recogniser adds to pocketsphinx's defaults, as
// command-line pairs (for a benchmark that compares with plain pocketsphinx).
std::span<const char* const> pocketsphinx_search_settings();

std::expected<std::unique_ptr<Recognizer>, std::string> make_pocketsphinx_recognizer(const PocketsphinxModel& model,
                                                                                    bool live_partials);

}  // namespace vantor
