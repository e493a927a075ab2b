/*
 * Groups an utterance's timed words into one-speaker segments in the script its language calls
 * for, and renumbers speakers once a whole transcript's segments are there.
 */
#include "transcript.h"

#include <map>

namespace vantor {
namespace {

std::string_view full_stop(Script script) { return script == Script::latin ? "." : "\xE3\x80\x82"; }

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

Script script_of_language(std::string_view language) {
  if (language.starts_with("zh") || language == "yue") return Script::chinese;
  if (language.starts_with("ja")) return Script::japanese;
  return Script::latin;
}

std::vector<Segment> segments_from_utterance(std::vector<Word> words, Script script, bool punctuate) {
  std::vector<Segment> out;
  for (Word& w : words) {
    if (out.empty() || out.back().speaker != w.speaker) {
      out.push_back({w.start, w.end, {}, w.speaker, {}});
    }
    out.back().end = w.end;
    out.back().words.push_back(std::move(w));
  }
  for (Segment& s : out) {
    // The stop goes into the last word before the join, so word and segment text agree. back() is
    // valid because a segment is created only together with a word.
    if (punctuate && !ends_with(s.words.back().text, full_stop(script))) s.words.back().text += full_stop(script);
    s.text = join_texts(s.words, script);
  }
  return out;
}

void number_speakers_by_first_word(std::vector<Segment>& segments) {
  std::map<int, int> numbers;
  // The map's size is read before the insertion, so new speakers get 0, 1, 2 in turn and known
  // ones keep theirs: 2, 1, 2, 3 becomes 0, 1, 0, 2.
  const auto number = [&](int speaker) { return numbers.try_emplace(speaker, static_cast<int>(numbers.size())).first->second; };
  for (Segment& s : segments) {
    for (Word& w : s.words) w.speaker = number(w.speaker);
    s.speaker = number(s.speaker);
  }
}

}  // namespace vantor
