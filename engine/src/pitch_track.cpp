#include "pitch_track.h"

#include <algorithm>
#include <cmath>

namespace vantor {
namespace {

constexpr int kRate = 8000;          // the halved input
constexpr int kHop = 80;             // one 10 ms frame at 8 kHz
constexpr int kWindow = 200;         // 25 ms
constexpr int kMinLag = kRate / 500; // 500 Hz
constexpr int kMaxLag = kRate / 60;  // 60 Hz
constexpr int kSpan = kWindow + kMaxLag + 1;  // samples one frame's analysis reads
// The normalised difference below which a dip is a period; the first such
// dip wins, so a period is preferred to its multiples.
constexpr float kThreshold = 0.2f;

}  // namespace

PitchTrack::Frame PitchTrack::analyse(const float* x) {
  std::vector<float>& d = difference_;
  d.assign(kMaxLag + 2, 0.0f);
  for (int lag = 1; lag <= kMaxLag + 1; ++lag) {
    float sum = 0;
    for (int j = 0; j < kWindow; ++j) {
      const float diff = x[j] - x[j + lag];
      sum += diff * diff;
    }
    d[static_cast<std::size_t>(lag)] = sum;
  }
  // Cumulative mean normalised difference, in place.
  float running = 0;
  d[0] = 1;
  for (int lag = 1; lag <= kMaxLag + 1; ++lag) {
    running += d[static_cast<std::size_t>(lag)];
    d[static_cast<std::size_t>(lag)] = running > 0 ? d[static_cast<std::size_t>(lag)] * static_cast<float>(lag) / running : 1;
  }
  int best = -1;
  for (int lag = kMinLag; lag <= kMaxLag; ++lag) {
    if (d[static_cast<std::size_t>(lag)] < kThreshold) {
      while (lag + 1 <= kMaxLag && d[static_cast<std::size_t>(lag + 1)] < d[static_cast<std::size_t>(lag)]) ++lag;
      best = lag;
      break;
    }
  }
  if (best < 0) return {};
  // The dip's bottom between lags, by a parabola through its neighbours.
  const float a = d[static_cast<std::size_t>(best - 1)], b = d[static_cast<std::size_t>(best)],
              c = d[static_cast<std::size_t>(best + 1)];
  const float denominator = a - 2 * b + c;
  const float shift = denominator > 0 ? std::clamp(0.5f * (a - c) / denominator, -0.5f, 0.5f) : 0.0f;
  return {static_cast<float>(kRate) / (static_cast<float>(best) + shift), b};
}

void PitchTrack::push(std::span<const float> samples, std::vector<Frame>& out) {
  high_.insert(high_.end(), samples.begin(), samples.end());
  // Halved with a four-tap box filter: its zeros at 4 and 8 kHz keep what
  // folds back into the pitch range small.
  std::size_t i = 0;
  for (; i + 4 <= high_.size(); i += 2) low_.push_back(0.25f * (high_[i] + high_[i + 1] + high_[i + 2] + high_[i + 3]));
  high_.erase(high_.begin(), high_.begin() + static_cast<std::ptrdiff_t>(i));
  std::size_t at = 0;
  for (; at + kSpan <= low_.size(); at += kHop) out.push_back(analyse(low_.data() + at));
  low_.erase(low_.begin(), low_.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace vantor
