/*
 * Scores how many expected words were heard in the right order, ignoring case and punctuation:
 * "send a report" against "send the report today" matches 2 of 4, giving 0.5.
 */
#include "word_recall.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

namespace vantor::testing {
namespace {

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> out;
  std::string w;
  // The added space flushes the last word.
  for (char c : text + " ") {
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '\'') w += static_cast<char>(std::tolower(c));
    else if (!w.empty()) out.push_back(std::exchange(w, {}));
  }
  return out;
}

}  // namespace

double recall(const std::string& heard, const std::string& expected) {
  const auto h = words_of(heard), x = words_of(expected);
  if (x.empty()) return 0;
  // One row of the longest-common-subsequence table at a time.
  std::vector<int> prev(x.size() + 1, 0), cur(x.size() + 1, 0);
  for (std::size_t i = 1; i <= h.size(); ++i) {
    for (std::size_t j = 1; j <= x.size(); ++j)
      cur[j] = h[i - 1] == x[j - 1] ? prev[j - 1] + 1 : std::max(prev[j], cur[j - 1]);
    // The finished row becomes prev; the stale one is overwritten from column 1, while column 0
    // stays 0.
    std::swap(prev, cur);
  }
  return static_cast<double>(prev[x.size()]) / static_cast<double>(x.size());
}

}  // namespace vantor::testing
