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
// utterances the decoder heard before.
//
// Each utterance is decoded once. Without `live`, when it ends, whole, so
// its cepstral mean is its own. With `live` (streams), as it arrives: the
// decoding starts once the utterance's first kLiveSeedSeconds are in (or at
// its end, when it is shorter), with the live cepstral mean set to the mean
// of that audio rather than the previous utterance's (often another
// speaker's); partial() then gives the words so far and end_utterance()
// finishes the same pass.
inline constexpr double kLiveSeedSeconds = 3.0;

// The search settings the recogniser adds to pocketsphinx's defaults, as
// command-line pairs (for a benchmark that compares with plain pocketsphinx).
std::span<const char* const> pocketsphinx_search_settings();

std::expected<std::unique_ptr<Recognizer>, std::string> make_pocketsphinx_recognizer(const PocketsphinxModel& model,
                                                                                    bool live);

}  // namespace vantor
