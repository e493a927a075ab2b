#include "speaker_clustering.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <optional>

namespace vantor {
namespace {

constexpr std::uint64_t kFrameSamples = 160;
constexpr double kFramesPerSecond = 100;
constexpr double kSmallestFloor = 1e-6;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Seconds of voice: what a speaker decision has to go on.
double voiced_seconds(const VoiceStats& s) { return s.count() / kFramesPerSecond; }

// Where the best change lies among the voiced frames [lo, hi), if any is
// worth a split: the point of the largest information gain.
std::optional<std::size_t> best_change(const VoiceFrames& frames, const std::vector<std::size_t>& voiced, std::size_t lo,
                                       std::size_t hi, const std::vector<double>& floor, const SpeakerSettings& settings) {
  const auto min = static_cast<std::size_t>(std::max(1, settings.min_change_frames));
  if (hi - lo < 2 * min) return std::nullopt;
  VoiceStats total(frames.dims);
  for (std::size_t i = lo; i < hi; ++i) total.add(frames.at(voiced[i]));
  VoiceStats left(frames.dims), right = total;
  for (std::size_t i = lo; i < lo + min; ++i) {
    left.add(frames.at(voiced[i]));
    right.remove(frames.at(voiced[i]));
  }
  // Both sides together are always the whole: its determinant is computed once.
  const double n = total.count(), whole = n * total.log_det(floor);
  const double d = frames.dims;
  const double penalty = 0.5 * settings.change.penalty * (d + d * (d + 1) / 2) * std::log(n);
  double best = 0;
  std::optional<std::size_t> at;
  for (std::size_t t = lo + min; t + min <= hi; ++t) {
    const double gain = 0.5 * (whole - left.count() * left.log_det(floor) - right.count() * right.log_det(floor)) - penalty;
    if (gain > best) {
      best = gain;
      at = t;
    }
    left.add(frames.at(voiced[t]));
    right.remove(frames.at(voiced[t]));
  }
  return at;
}

void split_range(const VoiceFrames& frames, const std::vector<std::size_t>& voiced, std::size_t lo, std::size_t hi,
                 const std::vector<double>& floor, const SpeakerSettings& settings, std::vector<std::size_t>& cuts) {
  const auto at = best_change(frames, voiced, lo, hi, floor, settings);
  if (!at) return;
  split_range(frames, voiced, lo, *at, floor, settings, cuts);
  cuts.push_back(*at);
  split_range(frames, voiced, *at, hi, floor, settings, cuts);
}

// Agglomerative clustering of `items` (each a cluster at first), merging
// the least unlike pair while that pair looks like one speaker, or until
// `target` clusters are left. Returns each item's cluster number.
std::vector<int> agglomerate(std::vector<VoiceStats> items, const std::vector<double>& floor, const SpeakerSettings& settings) {
  const std::size_t n = items.size();
  std::vector<int> owner(n);
  std::iota(owner.begin(), owner.end(), 0);
  if (n < 2) return owner;
  const auto target = settings.num_speakers > 0 ? static_cast<std::size_t>(settings.num_speakers) : std::size_t{1};
  std::vector<bool> alive(n, true);
  // Each cluster's nearest other cluster, kept so that a merge needs only
  // the distances that it changes (memory stays linear in the stretches).
  std::vector<std::size_t> nearest(n, 0);
  std::vector<double> nearest_d(n, kInfinity);
  std::vector<double> log_dets(n);
  for (std::size_t i = 0; i < n; ++i) log_dets[i] = items[i].log_det(floor);
  auto distance = [&](std::size_t a, std::size_t b) {
    return delta_bic(items[a], log_dets[a], items[b], log_dets[b], floor, settings.clustering);
  };
  auto refresh = [&](std::size_t a) {
    nearest_d[a] = kInfinity;
    for (std::size_t b = 0; b < n; ++b) {
      if (b == a || !alive[b]) continue;
      const double d = distance(a, b);
      if (d < nearest_d[a]) {
        nearest_d[a] = d;
        nearest[a] = b;
      }
    }
  };
  for (std::size_t a = 0; a < n; ++a) {
    for (std::size_t b = a + 1; b < n; ++b) {
      const double d = distance(a, b);
      if (d < nearest_d[a]) nearest_d[a] = d, nearest[a] = b;
      if (d < nearest_d[b]) nearest_d[b] = d, nearest[b] = a;
    }
  }
  for (std::size_t clusters = n; clusters > target; --clusters) {
    std::size_t a = n;
    for (std::size_t i = 0; i < n; ++i)
      if (alive[i] && (a == n || nearest_d[i] < nearest_d[a])) a = i;
    if (settings.num_speakers <= 0 && nearest_d[a] >= 0) break;
    const std::size_t b = nearest[a];
    items[a] += items[b];
    log_dets[a] = items[a].log_det(floor);
    alive[b] = false;
    for (std::size_t i = 0; i < n; ++i)
      if (owner[i] == static_cast<int>(b)) owner[i] = static_cast<int>(a);
    nearest_d[a] = kInfinity;
    for (std::size_t k = 0; k < n; ++k) {
      if (k == a || !alive[k]) continue;
      const double d = distance(a, k);
      if (d < nearest_d[a]) nearest_d[a] = d, nearest[a] = k;
      // A cluster whose nearest was one of the two keeps the merged one when
      // that is no farther: every other distance of it is unchanged. Only
      // one that the merge moved away from looks at all the others again
      // (which, done for every such cluster, made hours of a recording cost
      // a cubic number of distances).
      if ((nearest[k] == a || nearest[k] == b) && d > nearest_d[k]) refresh(k);
      else if (nearest[k] == a || nearest[k] == b || d < nearest_d[k]) nearest_d[k] = d, nearest[k] = a;
    }
  }
  return owner;
}

// Gives stretches without voice the speaker of the nearest voiced one before
// them (after them at the start).
void label_unvoiced(std::vector<Stretch>& stretches) {
  int last = -1;
  for (Stretch& s : stretches) {
    if (s.speaker >= 0) last = s.speaker;
    else if (last >= 0) s.speaker = last;
  }
  int next = 0;
  for (auto it = stretches.rbegin(); it != stretches.rend(); ++it) {
    if (it->speaker >= 0) next = it->speaker;
    else it->speaker = next;
  }
}

// A turn: consecutive stretches of one speaker.
struct Turn {
  std::size_t first, last;  // stretch indices, inclusive
  VoiceStats stats;
};

std::vector<Turn> turns_of(const std::vector<Stretch>& stretches) {
  std::vector<Turn> turns;
  for (std::size_t i = 0; i < stretches.size(); ++i) {
    if (turns.empty() || stretches[turns.back().first].speaker != stretches[i].speaker) turns.push_back({i, i, {}});
    Turn& t = turns.back();
    t.last = i;
    t.stats += stretches[i].stats;
  }
  return turns;
}

// Hands turns of less voice than short_turn_s to the neighbouring speaker
// whose voice is nearer, shortest first; a speaker of a fixed count keeps a
// turn.
void merge_short_turns(std::vector<Stretch>& stretches, const std::vector<double>& floor, const SpeakerSettings& settings) {
  for (;;) {
    const auto turns = turns_of(stretches);
    if (turns.size() < 2) return;
    std::vector<VoiceStats> speakers;
    std::vector<int> turn_count;
    for (const Turn& t : turns) {
      const auto s = static_cast<std::size_t>(stretches[t.first].speaker);
      if (speakers.size() <= s) speakers.resize(s + 1), turn_count.resize(s + 1, 0);
      speakers[s] += t.stats;
      ++turn_count[s];
    }
    std::optional<std::size_t> shortest;
    for (std::size_t i = 0; i < turns.size(); ++i) {
      const auto s = static_cast<std::size_t>(stretches[turns[i].first].speaker);
      if (voiced_seconds(turns[i].stats) >= settings.short_turn_s) continue;
      if (settings.num_speakers > 0 && turn_count[s] == 1) continue;
      if (!shortest || turns[i].stats.count() < turns[*shortest].stats.count()) shortest = i;
    }
    if (!shortest) return;
    const Turn& t = turns[*shortest];
    int to = -1;
    double best = kInfinity;
    for (std::size_t neighbour : {*shortest - 1, *shortest + 1}) {
      if (neighbour >= turns.size()) continue;  // wraps below 0 too
      const int s = stretches[turns[neighbour].first].speaker;
      const double d = t.stats.empty() ? 0 : delta_bic(t.stats, speakers[static_cast<std::size_t>(s)], floor, settings.clustering);
      if (to < 0 || d < best) to = s, best = d;
    }
    for (std::size_t i = t.first; i <= t.last; ++i) stretches[i].speaker = to;
  }
}

// Numbers the speakers from 0 in the order in which they first speak.
void number_by_first_turn(std::vector<Stretch>& stretches) {
  std::vector<int> renamed;
  for (Stretch& s : stretches) {
    const auto old = static_cast<std::size_t>(s.speaker);
    if (renamed.size() <= old) renamed.resize(old + 1, -1);
    if (renamed[old] < 0) renamed[old] = *std::max_element(renamed.begin(), renamed.end()) + 1;
    s.speaker = renamed[old];
  }
}

}  // namespace

std::vector<double> covariance_floor(const VoiceStats& overall, const SpeakerSettings& settings) {
  std::vector<double> floor = overall.variances();
  for (double& f : floor) f = std::max(kSmallestFloor, f * settings.floor_share);
  return floor;
}

std::vector<Stretch> split_by_voice(const VoiceFrames& frames, std::uint64_t begin_sample, std::uint64_t end_sample,
                                    const std::vector<double>& floor, const SpeakerSettings& settings) {
  const std::uint64_t first = std::max(frames.first, begin_sample / kFrameSamples);
  const std::uint64_t end = std::min(frames.end(), (end_sample + kFrameSamples - 1) / kFrameSamples);
  std::vector<std::size_t> voiced;
  for (std::uint64_t f = first; f < end; ++f)
    if (frames.voiced[static_cast<std::size_t>(f - frames.first)]) voiced.push_back(static_cast<std::size_t>(f - frames.first));
  std::vector<std::size_t> cuts;
  if (frames.dims > 0) split_range(frames, voiced, 0, voiced.size(), floor, settings, cuts);
  std::vector<Stretch> out;
  std::size_t from = 0;
  std::uint64_t at = begin_sample;
  cuts.push_back(voiced.size());
  for (std::size_t cut : cuts) {
    Stretch s;
    s.begin = at;
    s.stats = VoiceStats(frames.dims);
    for (std::size_t i = from; i < cut; ++i) s.stats.add(frames.at(voiced[i]));
    // The boundary goes halfway between the last voiced frame before the cut
    // and the first after it.
    if (cut < voiced.size()) {
      const std::uint64_t gap_start = frames.first + voiced[cut - 1] + 1, gap_end = frames.first + voiced[cut];
      at = std::clamp((gap_start + gap_end) / 2 * kFrameSamples, s.begin, end_sample);
    } else {
      at = end_sample;
    }
    s.end = at;
    out.push_back(std::move(s));
    from = cut;
  }
  return out;
}

void label_recording(std::vector<Stretch>& stretches, const std::vector<double>& floor, const SpeakerSettings& settings) {
  std::vector<VoiceStats> voiced;
  std::vector<std::size_t> index;
  for (std::size_t i = 0; i < stretches.size(); ++i) {
    stretches[i].speaker = -1;
    if (!stretches[i].stats.empty()) {
      voiced.push_back(stretches[i].stats);
      index.push_back(i);
    }
  }
  if (settings.num_speakers == 1) voiced.clear(), index.clear();
  const auto owner = agglomerate(std::move(voiced), floor, settings);
  for (std::size_t k = 0; k < index.size(); ++k) stretches[index[k]].speaker = owner[k];
  label_unvoiced(stretches);
  if (settings.merge_short_turns) merge_short_turns(stretches, floor, settings);
  number_by_first_turn(stretches);
}

int LiveSpeakers::nearest(const VoiceStats& stats, const std::vector<double>& floor, double& distance) const {
  int best = -1;
  distance = kInfinity;
  for (std::size_t k = 0; k < speakers_.size(); ++k) {
    const double d = delta_bic(stats, speakers_[k], floor, settings_.live_clustering);
    if (d < distance) distance = d, best = static_cast<int>(k);
  }
  return best;
}

int LiveSpeakers::guess(const VoiceStats& stats, const std::vector<double>& floor) const {
  if (stats.empty() || speakers_.empty()) return speakers_.empty() ? 0 : last_;
  double d = 0;
  const int k = nearest(stats, floor, d);
  const bool room = settings_.num_speakers <= 0 || static_cast<int>(speakers_.size()) < settings_.num_speakers;
  return d >= 0 && room ? static_cast<int>(speakers_.size()) : k;
}

void LiveSpeakers::label(std::vector<Stretch>& stretches, const std::vector<double>& floor) {
  for (Stretch& s : stretches) {
    if (s.stats.empty() || settings_.num_speakers == 1) {
      s.speaker = settings_.num_speakers == 1 ? 0 : last_;
      continue;
    }
    double d = 0;
    const int k = nearest(s.stats, floor, d);
    const bool room = settings_.num_speakers <= 0 || static_cast<int>(speakers_.size()) < settings_.num_speakers;
    const bool short_turn = settings_.merge_short_turns && voiced_seconds(s.stats) < settings_.short_turn_s;
    if (k < 0 || (d >= 0 && room && !short_turn)) {
      s.speaker = static_cast<int>(speakers_.size());
      speakers_.push_back(s.stats);
    } else {
      s.speaker = k;
      speakers_[static_cast<std::size_t>(k)] += s.stats;
    }
    last_ = s.speaker;
  }
}

}  // namespace vantor
