/*
 * Lays both lists of turns out as one speaker number per frame, so that scoring becomes a
 * comparison of two arrays. The reference's edges first mask out frames; the rest fill a table of
 * shared time per speaker pair, from which a full search picks the mapping. A last pass over the
 * same unmasked frames adds up speech and errors.
 */
#include "diarization_score.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace wer {
namespace {

constexpr double kFrame = 0.01;

// The speaker on each frame, -1 for none (the later turn where turns overlap).
std::vector<int> frames_of(const std::vector<SpeakerTurn>& turns, std::size_t n) {
  std::vector<int> out(n, -1);
  for (const SpeakerTurn& t : turns) {
    // Times round to the nearest frame and the end is exclusive: a turn from 1.004 to 2.006 s
    // fills frames 100 to 200. Negative times become 0 before the unsigned cast.
    const auto a = static_cast<std::size_t>(std::max(0.0, std::round(t.start / kFrame)));
    const auto b = std::min(n, static_cast<std::size_t>(std::max(0.0, std::round(t.end / kFrame))));
    for (std::size_t i = a; i < b; ++i) out[i] = t.speaker;
  }
  return out;
}

// The highest speaker number plus one, since the numbers serve as indices: speakers 0 and 2 alone
// give 3, an empty list 0.
int count_of(const std::vector<SpeakerTurn>& turns) {
  int n = 0;
  for (const SpeakerTurn& t : turns) n = std::max(n, t.speaker + 1);
  return n;
}

}  // namespace

DiarizationScore score_diarization(const std::vector<SpeakerTurn>& reference, const std::vector<SpeakerTurn>& found,
                                   double collar_s) {
  double last = 0;
  for (const auto* list : {&reference, &found})
    for (const SpeakerTurn& t : *list) last = std::max(last, t.end);
  // The extra frame keeps n at 1 or more when both lists are empty.
  const auto n = static_cast<std::size_t>(std::ceil(last / kFrame)) + 1;
  const auto ref = frames_of(reference, n), hyp = frames_of(found, n);
  std::vector<bool> scored(n, true);
  // Signed, because an edge near the start gives a negative first frame. A collar of 0.25 s is 25
  // frames, so an edge at 2.00 s masks frames 175 to 224.
  const auto collar = static_cast<std::ptrdiff_t>(std::round(collar_s / kFrame));
  for (const SpeakerTurn& t : reference) {
    for (double edge : {t.start, t.end}) {
      const auto at = static_cast<std::ptrdiff_t>(std::round(edge / kFrame));
      for (std::ptrdiff_t i = std::max<std::ptrdiff_t>(0, at - collar); i < std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(n), at + collar); ++i)
        scored[static_cast<std::size_t>(i)] = false;
    }
  }
  const int nr = count_of(reference), nh = count_of(found);
  // Rows are found speakers, columns reference speakers, in seconds.
  std::vector<std::vector<double>> overlap(static_cast<std::size_t>(nh), std::vector<double>(static_cast<std::size_t>(nr), 0));
  for (std::size_t i = 0; i < n; ++i)
    if (scored[i] && ref[i] >= 0 && hyp[i] >= 0) overlap[static_cast<std::size_t>(hyp[i])][static_cast<std::size_t>(ref[i])] += kFrame;
  // The mapping that agrees most, tried in full (there are few speakers).
  std::vector<int> mapping(static_cast<std::size_t>(nh), -1), best_mapping = mapping;
  std::vector<bool> taken(static_cast<std::size_t>(nr), false);
  // Below every possible total, so the first complete mapping is accepted even if nothing
  // overlaps.
  double best = -1;
  // Settles found speaker h, then recurses to the next; `taken` keeps two found speakers off one
  // reference speaker. With two found and one reference speaker it tries (-1, -1), (-1, 0) and (0,
  // -1). On a tie the earlier mapping stays.
  std::function<void(int, double)> search = [&](int h, double agreed) {
    if (h == nh) {
      if (agreed > best) best = agreed, best_mapping = mapping;
      return;
    }
    // Leaving h unmapped must be a choice of its own, or surplus found speakers could not be
    // placed.
    mapping[static_cast<std::size_t>(h)] = -1;
    search(h + 1, agreed);
    for (int r = 0; r < nr; ++r) {
      if (taken[static_cast<std::size_t>(r)]) continue;
      taken[static_cast<std::size_t>(r)] = true;
      mapping[static_cast<std::size_t>(h)] = r;
      search(h + 1, agreed + overlap[static_cast<std::size_t>(h)][static_cast<std::size_t>(r)]);
      // Undone so that the next branch sees this reference speaker as free again.
      taken[static_cast<std::size_t>(r)] = false;
    }
    mapping[static_cast<std::size_t>(h)] = -1;
  };
  search(0, 0);
  DiarizationScore s;
  for (std::size_t i = 0; i < n; ++i) {
    if (!scored[i]) continue;
    if (ref[i] >= 0) s.speech += kFrame;
    // A frame adds to at most one error. A found speaker left unmapped has -1 here, so its frames
    // over reference speech count as confusion.
    if (ref[i] >= 0 && hyp[i] < 0) s.missed += kFrame;
    else if (ref[i] < 0 && hyp[i] >= 0) s.false_alarm += kFrame;
    else if (ref[i] >= 0 && best_mapping[static_cast<std::size_t>(hyp[i])] != ref[i]) s.confusion += kFrame;
  }
  return s;
}

}  // namespace wer
