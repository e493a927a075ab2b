#pragma once
// What recognition produces: timed words, grouped into segments.
#include <string>
#include <string_view>
#include <vector>

namespace vantor {

struct Word {
  double start = 0;  // seconds
  double end = 0;
  std::string text;
  int speaker = 0;
};

struct Segment {
  double start = 0;
  double end = 0;
  std::string text;
  int speaker = 0;
  std::vector<Word> words;
};

// The script the words of a language are written in, which decides how words
// join and which full stop ends a sentence.
enum class Script { latin, chinese, japanese };

// "zh…" and "yue" give Chinese, "ja…" Japanese, anything else (or nothing) Latin.
Script script_of_language(std::string_view language);

// Groups one utterance's words (times on the stream's axis) into segments: a
// new segment starts where the speaker changes. With `punctuate`, each
// segment's last word gets the script's full stop (unless it already ends in
// one). Empty input gives no segments.
std::vector<Segment> segments_from_utterance(std::vector<Word> words, Script script, bool punctuate);

// Numbers the speakers of a whole transcript from 0 in the order in which
// they first say a word, in its segments and their words alike. The voices
// of a recording are told apart over all of it, stretches where nothing is
// said (a hum before the first voice) included; a speaker who says nothing
// would otherwise leave a gap, and the first to speak would not be the
// first speaker.
void number_speakers_by_first_word(std::vector<Segment>& segments);

// Joins the non-empty texts of words or segments: with spaces for Latin
// script, without for the others.
template <typename Items>
std::string join_texts(const Items& items, Script script) {
  std::string out;
  for (const auto& item : items) {
    if (item.text.empty()) continue;
    if (!out.empty() && script == Script::latin) out += ' ';
    out += item.text;
  }
  return out;
}

}  // namespace vantor
