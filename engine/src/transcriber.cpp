#include "transcriber.h"

#include <algorithm>

#include "audio_file.h"

namespace vantor {
namespace {

// Enough audio before a detected utterance to cover its pre-roll: the pause
// audio before it is held back this long before the recogniser hears it.
constexpr std::size_t kKeptSamples = 2 * kEngineSampleRate;

void shift_words(std::vector<Word>& words, std::uint64_t origin) {
  const double offset = static_cast<double>(origin) / kEngineSampleRate;
  for (Word& w : words) {
    w.start += offset;
    w.end += offset;
  }
}

}  // namespace

Transcriber::Transcriber(Recognizer& recognizer, std::unique_ptr<VoiceFeatures> voice, SplitterSettings splitter,
                         SpeakerSettings speakers, std::uint64_t origin)
    : recognizer_(recognizer), voice_(std::move(voice)), origin_(origin), speakers_(speakers), splitter_(splitter) {
  recognizer_.begin_input();
  frames_.dims = voice_ ? voice_->dims() : 0;
  overall_ = VoiceStats(frames_.dims);
}

void Transcriber::hear_until(std::uint64_t end) {
  const std::uint64_t held_end = audio_start_ + audio_.size();
  end = std::min(end, held_end);
  if (end <= fed_) return;
  recognizer_.feed({audio_.data() + (fed_ - audio_start_), static_cast<std::size_t>(end - fed_)});
  fed_ = end;
}

void Transcriber::drop_heard_audio() {
  // Inside an utterance a cut for length may still fall into the audio
  // heard last, which the next utterance then hears again from the cut.
  const std::uint64_t keep = in_utterance_ ? std::min(fed_ - audio_start_, splitter_.cut_reach()) : 0;
  const std::uint64_t from = fed_ - keep;
  audio_.erase(audio_.begin(), audio_.begin() + static_cast<std::ptrdiff_t>(from - audio_start_));
  audio_start_ = from;
}

void Transcriber::begin_words() {
  recognizer_.begin_utterance();
  hearing_words_ = true;
  // The recogniser's clock starts at the first sample it gets, which after a
  // dropped utterance can be later than the pre-roll reaches.
  words_start_ = fed_;
}

void Transcriber::end_words() {
  auto words = recognizer_.end_utterance();
  shift_words(words, origin_ + words_start_);
  words_.insert(words_.end(), std::make_move_iterator(words.begin()), std::make_move_iterator(words.end()));
  hearing_words_ = false;
}

HeardUtterance Transcriber::end_utterance_at(const SplitterEvent& e) {
  const std::uint64_t end = e.sample;
  if (hearing_words_) {
    // At a cut for length the recogniser has heard on to where the cut was
    // decided: it ends there, its words up to the cut are this utterance's,
    // and the next one hears the audio from the cut again.
    hear_until(e.length_cut ? e.decided_at : end);
    end_words();
  }
  HeardUtterance u;
  u.begin = utterance_start_;
  u.end = std::max(end, utterance_start_);
  u.length_cut = e.length_cut;
  u.words = std::move(words_);
  words_.clear();
  if (e.length_cut) {
    const double cut = static_cast<double>(origin_ + u.end) / kEngineSampleRate;
    std::erase_if(u.words, [&](const Word& w) { return (w.start + w.end) / 2 >= cut; });
    for (Word& w : u.words) w.end = std::min(w.end, cut), w.start = std::min(w.start, w.end);
    fed_ = std::max(audio_start_, std::min(fed_, u.end));
    cut_in_push_ = true;
  }
  const std::uint64_t first = u.begin / kFrameSamples, last = std::min(frames_.end(), u.end / kFrameSamples);
  for (std::uint64_t f = std::max(first, frames_.first); f < last; ++f)
    if (frames_.voiced[static_cast<std::size_t>(f - frames_.first)]) overall_.add(frames_.at(static_cast<std::size_t>(f - frames_.first)));
  u.stretches = split_by_voice(frames_, u.begin, u.end, floor(), speakers_);
  in_utterance_ = false;
  u.begin += origin_;
  u.end += origin_;
  for (Stretch& s : u.stretches) {
    s.begin += origin_;
    s.end += origin_;
  }
  return u;
}

std::vector<HeardUtterance> Transcriber::push(std::span<const float> samples) {
  if (voice_) voice_->push(samples, frames_);
  audio_.insert(audio_.end(), samples.begin(), samples.end());
  cut_in_push_ = false;
  std::vector<HeardUtterance> out;
  for (const SplitterEvent& e : splitter_.feed(samples)) {
    switch (e.kind) {
      case SplitterEvent::Kind::begin:
        hear_until(e.sample);  // the pause before it
        begin_words();
        in_utterance_ = true;
        utterance_start_ = words_start_;
        break;
      case SplitterEvent::Kind::lull:
        // Where the utterance may end: the words so far are closed here (a
        // cut for length that falls before keeps only the words before it).
        if (hearing_words_) {
          hear_until(e.sample);
          end_words();
        }
        break;
      case SplitterEvent::Kind::resume:
        if (in_utterance_ && !hearing_words_) begin_words();  // from the lull on
        break;
      case SplitterEvent::Kind::end:
        out.push_back(end_utterance_at(e));
        break;
    }
  }
  const std::uint64_t unheard = audio_start_ + audio_.size() - fed_;
  if (in_utterance_) {
    // The recogniser hears the utterance as it arrives, up to where it may
    // still end at a pause, so its utterances end exactly there however the
    // input is cut into pieces; after a lull, all waits for the voice to
    // come back. After a cut for length, what the next utterance hears
    // again waits for the next samples, so the cut one is given first.
    if (hearing_words_ && !cut_in_push_) hear_until(splitter_.earliest_pause_end());
  } else if (unheard > kKeptSamples) {
    // Pause audio older than any pre-roll: the recogniser hears it now.
    hear_until(fed_ + (unheard - kKeptSamples));
  }
  drop_heard_audio();
  drop_old_frames();
  return out;
}

std::vector<HeardUtterance> Transcriber::finish() {
  std::vector<HeardUtterance> out;
  for (const SplitterEvent& e : splitter_.finish())
    if (e.kind == SplitterEvent::Kind::end && in_utterance_) out.push_back(end_utterance_at(e));
  return out;
}

void Transcriber::drop_utterance() {
  if (hearing_words_) recognizer_.end_utterance();
  hearing_words_ = false;
  words_.clear();
  splitter_.reset_utterance();
  in_utterance_ = false;
  hear_until(splitter_.position());
  drop_heard_audio();
  drop_old_frames();
}

std::vector<Word> Transcriber::partial_words() {
  if (!in_utterance_) return {};
  std::vector<Word> words = words_;
  if (hearing_words_) {
    auto more = recognizer_.partial();
    shift_words(more, origin_ + words_start_);
    words.insert(words.end(), more.begin(), more.end());
  }
  return words;
}

VoiceStats Transcriber::open_voice() const {
  VoiceStats stats(frames_.dims);
  if (!in_utterance_) return stats;
  for (std::uint64_t f = std::max(frames_.first, utterance_start_ / kFrameSamples); f < frames_.end(); ++f)
    if (frames_.voiced[static_cast<std::size_t>(f - frames_.first)]) stats.add(frames_.at(static_cast<std::size_t>(f - frames_.first)));
  return stats;
}

void Transcriber::drop_old_frames() {
  // Kept: the open utterance's frames, or those a next one may reach back to.
  const std::uint64_t keep_from = in_utterance_ ? utterance_start_ : std::min<std::uint64_t>(fed_, splitter_.position());
  frames_.drop_before(keep_from / kFrameSamples);
}

void give_words_speakers(std::vector<Word>& words, std::span<const Stretch> stretches) {
  if (stretches.empty()) return;
  std::size_t at = 0;
  for (Word& w : words) {
    const auto middle = static_cast<std::uint64_t>((w.start + w.end) / 2 * kEngineSampleRate);
    while (at + 1 < stretches.size() && stretches[at].end <= middle) ++at;
    w.speaker = std::max(0, stretches[at].speaker);
  }
}

}  // namespace vantor
