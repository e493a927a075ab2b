/*
 * Counts word errors by cutting both texts into normalised words and finding the fewest word edits
 * that turn one list into the other.
 */
#include "wer_score.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace wer {

std::vector<std::string> normalised_words(const std::string& text) {
  std::vector<std::string> out;
  std::string w;
  // The added space closes the last word. Only white space parts words: "good-morning" becomes
  // "goodmorning".
  for (char c : text + " ") {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalpha(u) || c == '\'') w += static_cast<char>(std::tolower(u));
    else if (std::isspace(u) && !w.empty()) out.push_back(std::exchange(w, {}));
  }
  return out;
}

Score score(const std::string& heard, const std::string& said) {
  const auto h = normalised_words(heard), r = normalised_words(said);
  // Edit distance over words, one row at a time.
  std::vector<std::size_t> prev(h.size() + 1), cur(h.size() + 1);
  for (std::size_t j = 0; j <= h.size(); ++j) prev[j] = j;
  for (std::size_t i = 1; i <= r.size(); ++i) {
    cur[0] = i;
    for (std::size_t j = 1; j <= h.size(); ++j)
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (r[i - 1] == h[j - 1] ? 0 : 1)});
    std::swap(prev, cur);
  }
  // After the last swap the finished row is in `prev`; with nothing said it is still the first
  // row, so every heard word is an error.
  return {prev[h.size()], r.size()};
}

}  // namespace wer
