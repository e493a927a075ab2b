#pragma once
// A speech recogniser that decodes one utterance at a time. Implementations
// are not thread-safe: one owner drives begin, feed and end in order. Words
// come with speaker 0: who speaks is found from the voice (voice_features()).
//
// The owner feeds the whole input in order, also the audio between
// utterances: there it gives no words, but a recogniser whose front end keeps
// running estimates (background noise, the cepstral mean) hears it, as it
// would hear one continuous recording.
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "transcript.h"
#include "voice_features.h"

namespace vantor {

class Recognizer;

// Makes a recogniser, or says why it cannot.
using RecognizerMaker = std::function<std::expected<std::unique_ptr<Recognizer>, std::string>()>;

class Recognizer {
 public:
  virtual ~Recognizer() = default;

  // Starts a new recording: the running utterance and all heard before are
  // forgotten, so a run does not depend on the runs before it.
  virtual void begin_input() = 0;
  // Starts a new utterance at the next sample fed; a running one is dropped.
  virtual void begin_utterance() = 0;
  // Adds the next 16 kHz samples of the input: to the running utterance, or,
  // outside one, to what the recogniser hears between utterances.
  virtual void feed(std::span<const float> samples) = 0;
  // The words heard so far in the running utterance, with times in seconds
  // from its beginning. Cheap enough to call after every feed.
  virtual std::vector<Word> partial() = 0;
  // Ends the utterance and returns its final words (times as for partial).
  virtual std::vector<Word> end_utterance() = 0;
  // The back end's name, for logs.
  virtual std::string_view name() const = 0;
  // A new extractor of the features that tell this back end's speakers
  // apart (voice_features.h), for one recording.
  virtual std::unique_ptr<VoiceFeatures> voice_features() const = 0;
  // A maker of recognisers of the same back end and model, each sharing
  // nothing that changes with this one, so that another thread can hear
  // another part of a recording. It holds only values: any thread may call
  // it, also after this recogniser is gone.
  virtual RecognizerMaker maker() const = 0;
};

}  // namespace vantor
