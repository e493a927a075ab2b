#pragma once
// A speech recogniser that decodes one utterance at a time. Implementations
// are not thread-safe: one owner drives begin, feed and end in order.
#include <span>
#include <string_view>
#include <vector>

#include "transcript.h"

namespace vantor {

class Recognizer {
 public:
  virtual ~Recognizer() = default;

  // Starts a new utterance; a running one is dropped.
  virtual void begin_utterance() = 0;
  // Adds 16 kHz samples to the running utterance.
  virtual void feed(std::span<const float> samples) = 0;
  // The words heard so far in the running utterance, with times in seconds
  // from its beginning. Cheap enough to call after every feed.
  virtual std::vector<Word> partial() = 0;
  // Ends the utterance and returns its final words (times as for partial).
  virtual std::vector<Word> end_utterance() = 0;
  // The back end's name, for logs.
  virtual std::string_view name() const = 0;
};

}  // namespace vantor
