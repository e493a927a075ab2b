#pragma once
// Turns a recording's 16 kHz samples, heard in order, into utterances of
// timed words and the stretches of one voice they hold: the splitter finds
// the utterances, the recogniser hears the whole recording (the pauses too)
// and gives each utterance's words, the back end's voice features give each
// stretch its statistics.
//
// The recogniser's own utterances end at the splitter's lulls (a post-roll
// of silence, where the utterance ends if the silence lasts): an utterance
// that goes on after a lull is heard as a new recogniser utterance from the
// lull on. So the recogniser's closing work for an utterance (its final
// pass) is done when the lull is heard, before the pause that ends the
// utterance is complete, and an utterance's words are final as soon as that
// pause is. The recogniser hears an utterance as it arrives, also where a
// cut for length may still fall: at a cut its utterance ends where the cut
// was decided, the words before the cut are the cut utterance's, and the
// next utterance is heard again from the cut (no word is split there). Who speaks each stretch is the caller's to decide
// (speaker_clustering.h): all at once for a batch run, one utterance after
// another for a stream. Batch runs and streams share this, so both hear the
// same utterances and words for the same audio, however it is cut into
// pieces.
//
// Memory stays bounded whatever the recording's length: what is held is the
// audio the recogniser has not heard yet (at most the splitter's look-back
// and the silence after a lull), the heard audio a cut for length may still
// reach back into, and the voice frames of the open utterance.
// Not thread-safe: one owner pushes in order.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "recognizer.h"
#include "speaker_clustering.h"
#include "transcript.h"
#include "utterance_splitter.h"
#include "voice_features.h"

namespace vantor {

struct HeardUtterance {
  std::uint64_t begin = 0, end = 0;  // samples of the recording
  std::vector<Word> words;           // seconds on the recording's axis, inside [begin, end]
  std::vector<Stretch> stretches;    // tile [begin, end), speakers not yet given
  bool length_cut = false;           // ended because it grew too long
};

class Transcriber {
 public:
  // The recogniser is used, not owned, and is begun anew (begin_input).
  // `voice` may be null: then no stretch has voice statistics. The first
  // sample pushed is sample `origin` of the recording (a whole number of
  // frames): a part of a recording heard on its own gives its utterances on
  // the whole recording's axis, as a run over all of it would.
  Transcriber(Recognizer& recognizer, std::unique_ptr<VoiceFeatures> voice, SplitterSettings splitter,
              SpeakerSettings speakers, std::uint64_t origin = 0);

  // Takes the next samples and returns the utterances they complete.
  std::vector<HeardUtterance> push(std::span<const float> samples);
  // Ends the input: returns the open utterance, if any.
  std::vector<HeardUtterance> finish();
  // Forgets the open utterance: its audio is heard as a pause.
  void drop_utterance();

  bool in_utterance() const { return in_utterance_; }
  std::uint64_t position() const { return origin_ + splitter_.position(); }
  // While in an utterance: where its words are timed from.
  std::uint64_t utterance_start() const { return origin_ + utterance_start_; }
  // While in an utterance: its words so far (seconds on the recording's axis).
  std::vector<Word> partial_words();
  // While in an utterance: the voice statistics of its frames so far.
  VoiceStats open_voice() const;
  // The voice statistics of all utterances ended so far.
  const VoiceStats& overall_voice() const { return overall_; }
  // The covariance floor the speaker decisions use now.
  std::vector<double> floor() const { return covariance_floor(overall_, speakers_); }

 private:
  void hear_until(std::uint64_t end);
  void begin_words();                  // a recogniser utterance from the next sample heard
  void end_words();                    // the open recogniser utterance's words into words_
  HeardUtterance end_utterance_at(const SplitterEvent& end);
  void drop_heard_audio();  // all but what a cut may need to hear again
  void drop_old_frames();

  Recognizer& recognizer_;
  std::unique_ptr<VoiceFeatures> voice_;
  std::uint64_t origin_;  // what follows counts from the first sample pushed
  SpeakerSettings speakers_;
  UtteranceSplitter splitter_;
  // Samples from audio_start_ on: before fed_ heard (kept while a cut may
  // still fall there), from fed_ on not yet heard.
  std::vector<float> audio_;
  std::uint64_t audio_start_ = 0, fed_ = 0;
  bool cut_in_push_ = false;  // an utterance was cut for length in this push
  bool in_utterance_ = false;
  std::uint64_t utterance_start_ = 0;
  bool hearing_words_ = false;  // a recogniser utterance is open (inside in_utterance_)
  std::uint64_t words_start_ = 0;  // where it began
  std::vector<Word> words_;     // the open utterance's words of its ended recogniser utterances
  VoiceFrames frames_;
  VoiceStats overall_;
};

// Gives each word the speaker of the stretch its middle lies in (stretches
// in time order, speakers given).
void give_words_speakers(std::vector<Word>& words, std::span<const Stretch> stretches);

}  // namespace vantor
