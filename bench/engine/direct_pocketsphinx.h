#pragma once
// The benchmark's peer: pocketsphinx called directly on the same model, as
// its own continuous file decoder runs it (2048-sample reads, its own
// speech detector ends each utterance, one live pass each).
#include <expected>
#include <string>
#include <vector>

#include "cpu_meter.h"

namespace wer {

struct DirectRun {
  std::string text;
  Cost cost;
};

// Decodes 16 kHz mono samples with Debian's English model and pocketsphinx's
// defaults, plus `extra_args` (name, value, ...).
std::expected<DirectRun, std::string> decode_directly(const std::vector<float>& samples,
                                                      const std::vector<std::string>& extra_args = {});

}  // namespace wer
