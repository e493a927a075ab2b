#pragma once
// Cuts a stream of 16 kHz samples into utterances: stretches of voiced 10 ms
// frames that end after a pause of silence. Batch runs and streams share it,
// so both see the same utterances for the same audio.
//
// A frame is voiced when its level stands noise_margin_db above the noise
// floor, the quietest frame of the last noise_window_frames, and is at least
// voiced_rms: steady background (a fan, hiss, a noisy line) is not taken for
// speech, so pauses between sentences are still heard in it. A sound that
// stays level for longer than the window counts as background too.
#include <cstdint>
#include <deque>
#include <utility>
#include <span>
#include <vector>

namespace vantor {

inline constexpr int kFrameSamples = 160;  // 10 ms at 16 kHz

struct SplitterSettings {
  float voiced_rms = 0.01f;  // no frame below this RMS is voiced
  float noise_margin_db = 12;       // above the noise floor for a voiced frame
  int noise_window_frames = 300;    // the floor is the quietest of these (3 s)
  int min_voiced_frames = 3; // shorter bursts are noise
  int pause_frames = 40;     // silence that ends an utterance (400 ms)
  int preroll_frames = 10;   // silence kept before the first voiced frame
  int postroll_frames = 20;  // silence kept after the last one (soft word ends)
  int lull_frames = 20;      // silence after which the utterance may be ending (a lull)
  int max_utterance_frames = 2000;  // an utterance longer than this is cut...
  int cut_window_frames = 500;      // ...at its quietest frame among its last these (at most half)
};

// One change of state, at an absolute sample index of the input. Inside an
// utterance, a lull is the point where it has been silent for lull_frames:
// it ends soon after if the silence lasts for the pause, and a resume says
// that the voice came back first.
struct SplitterEvent {
  enum class Kind { begin, end, lull, resume } kind;
  std::uint64_t sample;
  bool length_cut = false;  // an end because the utterance grew too long
  std::uint64_t decided_at = 0;  // the input's length when the splitter knew
};

class UtteranceSplitter {
 public:
  explicit UtteranceSplitter(SplitterSettings settings = {});

  // Takes the next samples (any count) and returns the events they complete,
  // in order. A begin is reported once min_voiced_frames voiced frames were
  // seen, at the position preroll_frames before the first of them (never
  // before the start of the input or the end of the previous utterance). An
  // end is reported after pause_frames of silence, postroll_frames after the
  // last voiced frame (at most pause_frames), or when an utterance reaches
  // max_utterance_frames: then it ends at the start of its quietest frame of
  // the last cut_window_frames (the latest of equally quiet ones), and the
  // next utterance begins right there, in the same call. A lull is reported
  // after lull_frames of silence (when that is shorter than the pause), at
  // its end; a resume at the first voiced frame after a lull.
  std::vector<SplitterEvent> feed(std::span<const float> samples);

  // Ends the input: an open utterance ends postroll_frames after its last
  // voiced frame, at most at the end of the input. Returns that end, if any.
  std::vector<SplitterEvent> finish();

  // Forgets any open utterance; positions keep counting from where they are.
  void reset_utterance();

  bool in_utterance() const { return in_utterance_; }
  // Samples consumed so far (including a partial frame held back).
  std::uint64_t position() const { return consumed_; }
  // Absolute sample index just after the last voiced frame seen (0 if none).
  std::uint64_t last_voiced_end() const { return last_voiced_end_; }
  // While in an utterance: the earliest sample where it may still be cut for
  // length (a reader that holds back the samples from here can always end
  // the utterance at its cut).
  std::uint64_t earliest_cut() const;
  // While in an utterance: the earliest sample where it may still end, at a
  // pause or cut for length (a reader that holds back the samples from here
  // hands on each utterance exactly, however the input was cut into feeds).
  std::uint64_t earliest_end() const;
  // While in an utterance: the earliest sample where it may still end at a
  // pause (a cut for length may fall before).
  std::uint64_t earliest_pause_end() const;
  // How far before the end of the frame that decides it a cut for length
  // may fall, in samples.
  std::uint64_t cut_reach() const { return static_cast<std::uint64_t>(cut_window()) * kFrameSamples; }

 private:
  void on_frame(float rms, bool voiced, std::uint64_t frame_start, std::vector<SplitterEvent>& out);
  // The start of the quietest frame of the open utterance's last
  // cut_window_frames.
  std::uint64_t quietest_recent_frame() const;
  int cut_window() const;  // cut_window_frames, at most half the longest utterance
  // Takes the frame's level into the noise floor; true when it is voiced.
  bool voiced(float rms);

  SplitterSettings settings_;
  std::vector<float> partial_;
  std::uint64_t consumed_ = 0;
  std::uint64_t frames_seen_ = 0;
  bool in_utterance_ = false;
  int voiced_run_ = 0;
  std::uint64_t run_start_ = 0;
  int silence_run_ = 0;
  bool lulled_ = false;  // a lull was reported and no voice came since
  std::uint64_t utterance_start_ = 0;
  std::uint64_t last_voiced_end_ = 0;
  std::uint64_t floor_ = 0;  // no utterance may begin before this sample
  // The window's frames that may still become its quietest: levels rising
  // from the front (the floor) to the back, with their frame numbers.
  std::deque<std::pair<std::uint64_t, float>> quiet_frames_;
  // Levels of the last cut_window_frames frames, the newest at the back.
  std::deque<float> recent_levels_;
  float margin_factor_;
};

// Root-mean-square level of one frame.
float frame_rms(std::span<const float> frame);

}  // namespace vantor
