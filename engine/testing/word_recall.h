#pragma once
// How much of a spoken text a transcript caught, for the tests and
// benchmarks that hear real speech and must not hang on the recogniser's
// exact words.
#include <string>

namespace vantor::testing {

// Share of the expected words heard, in order (the longest common
// subsequence of the two word lists over the expected words), 0 when
// nothing was expected. Words are runs of letters and apostrophes,
// compared lower-cased.
double recall(const std::string& heard, const std::string& expected);

}  // namespace vantor::testing
