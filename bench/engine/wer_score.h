#pragma once
// Word error rate: (substitutions + deletions + insertions) / words said,
// over words lower-cased with everything but letters and apostrophes
// removed, so "Good morning, everyone." and "good morning everyone" agree.
#include <cstddef>
#include <string>
#include <vector>

namespace wer {

std::vector<std::string> normalised_words(const std::string& text);

struct Score {
  std::size_t errors = 0;
  std::size_t said = 0;  // words of the reference
  double rate() const { return said == 0 ? 0 : static_cast<double>(errors) / static_cast<double>(said); }
  Score& operator+=(const Score& o) {
    errors += o.errors;
    said += o.said;
    return *this;
  }
};

Score score(const std::string& heard, const std::string& said);

}  // namespace wer
