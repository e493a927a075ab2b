#include "resampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

#include "audio_file.h"

namespace vantor {
namespace {

constexpr std::uint64_t kOut = kEngineSampleRate;
constexpr double kStopBandDb = 60;
constexpr double kPassEdge = 0.425;  // of the lower rate
constexpr double kStopEdge = 0.525;
constexpr int kTableSteps = 256;  // kernel values per input sample

// The modified Bessel function of the first kind, order 0 (Kaiser window).
double bessel_i0(double x) {
  double sum = 1, term = 1;
  for (int k = 1; k < 64; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
    if (term < sum * 1e-17) break;
  }
  return sum;
}

}  // namespace

// The low-pass kernel sampled kTableSteps times per input sample over
// [0, half_width]; read with linear interpolation.
struct Resampler::Kernel {
  std::vector<double> table;

  double at(double distance) const {
    const double x = distance * kTableSteps;
    const auto i = static_cast<std::size_t>(x);
    if (i + 1 >= table.size()) return 0;
    const double f = x - static_cast<double>(i);
    return table[i] * (1 - f) + table[i + 1] * f;
  }
};

// Output positions fall on rate / gcd(rate, 16000) distinct fractions of an
// input sample; for each, the taps' weights divided by their sum, so an
// output is one dot product. Kept when the table stays small.
struct Resampler::Phases {
  std::uint64_t step = 0;  // the remainder of a position per phase
  std::size_t taps = 0;    // 2 * half_width + 1, from whole - half_width on
  std::vector<double> weights;  // taps per phase
};

namespace {
constexpr std::size_t kMaxPhaseTable = std::size_t{1} << 20;  // weights, 8 MiB
}  // namespace

std::size_t engine_rate_length(std::size_t count, int rate) {
  if (rate == kEngineSampleRate) return count;
  const auto r = static_cast<std::uint64_t>(rate);
  return static_cast<std::size_t>((static_cast<std::uint64_t>(count) * kOut + r - 1) / r);
}

Resampler::Resampler(int rate) : rate_(rate), passthrough_(rate == kEngineSampleRate) {
  if (passthrough_) return;
  const double lower = std::min<double>(rate, kEngineSampleRate);
  const double cutoff = (kPassEdge + kStopEdge) / 2 * lower / rate;           // cycles per input sample
  const double transition = (kStopEdge - kPassEdge) * lower / rate * 2 * std::numbers::pi;  // radians
  // Kaiser's estimates of the length and the shape for the stop band.
  const double length = (kStopBandDb - 8) / (2.285 * transition);
  half_width_ = static_cast<int>(std::ceil(length / 2));
  const double beta = 0.1102 * (kStopBandDb - 8.7);
  const double window_norm = bessel_i0(beta);
  auto kernel = std::make_shared<Kernel>();
  kernel->table.resize(static_cast<std::size_t>(half_width_) * kTableSteps + 2);
  for (std::size_t i = 0; i < kernel->table.size(); ++i) {
    const double x = static_cast<double>(i) / kTableSteps;
    const double r = x / half_width_;
    if (r >= 1) continue;
    const double arg = 2 * cutoff * x * std::numbers::pi;
    const double sinc = x == 0 ? 1 : std::sin(arg) / arg;
    kernel->table[i] = 2 * cutoff * sinc * bessel_i0(beta * std::sqrt(1 - r * r)) / window_norm;
  }
  kernel_ = std::move(kernel);

  const std::uint64_t step = std::gcd(static_cast<std::uint64_t>(rate), kOut);
  const std::uint64_t count = kOut / step;
  const auto taps = static_cast<std::size_t>(2 * half_width_ + 1);
  if (count * taps > kMaxPhaseTable) return;
  auto phases = std::make_shared<Phases>();
  phases->step = step;
  phases->taps = taps;
  phases->weights.assign(static_cast<std::size_t>(count) * taps, 0.0);
  for (std::uint64_t p = 0; p < count; ++p) {
    const double fraction = static_cast<double>(p * step) / kOut;
    double* w = phases->weights.data() + p * taps;
    double sum = 0;
    // The taps output_at reads: from whole - half_width (+1 between inputs).
    for (int o = -half_width_ + (fraction > 0 ? 1 : 0); o <= half_width_; ++o) {
      const double v = kernel_->at(std::abs(static_cast<double>(o) - fraction));
      w[static_cast<std::size_t>(o + half_width_)] = v;
      sum += v;
    }
    if (sum > 0)
      for (std::size_t i = 0; i < taps; ++i) w[i] /= sum;
  }
  phases_ = std::move(phases);
}

std::uint64_t Resampler::outputs_complete_at(std::uint64_t inputs) const {
  if (passthrough_) return inputs;
  // Output k reads inputs up to floor(k * rate / 16000) + half_width.
  const auto h = static_cast<std::uint64_t>(half_width_);
  if (inputs <= h) return 0;
  const auto r = static_cast<std::uint64_t>(rate_);
  return ((inputs - h) * kOut + r - 1) / r;
}

std::size_t Resampler::output_for(std::size_t more) const {
  const std::uint64_t complete = outputs_complete_at(inputs_ + more);
  return complete > outputs_ ? static_cast<std::size_t>(complete - outputs_) : 0;
}

std::size_t Resampler::input_for(std::size_t max_output) const {
  if (passthrough_) return max_output;
  // The first output past the budget needs this many inputs in all.
  const std::uint64_t first_over = outputs_ + max_output;
  const std::uint64_t needed = first_over * static_cast<std::uint64_t>(rate_) / kOut +
                               static_cast<std::uint64_t>(half_width_) + 1;
  return needed > inputs_ + 1 ? static_cast<std::size_t>(needed - 1 - inputs_) : 0;
}

std::size_t Resampler::pending() const {
  const std::uint64_t total = engine_rate_length(static_cast<std::size_t>(inputs_), rate_);
  return static_cast<std::size_t>(total - outputs_);
}

float Resampler::output_at(std::uint64_t k) const {
  const std::uint64_t position = k * static_cast<std::uint64_t>(rate_);
  const auto whole = static_cast<std::int64_t>(position / kOut);
  if (phases_) {
    const double* w = phases_->weights.data() + (position % kOut) / phases_->step * phases_->taps;
    const std::int64_t first = whole - half_width_;
    double sum = 0;
    if (first >= 0 && static_cast<std::uint64_t>(whole + half_width_) < inputs_) {
      const float* x = history_.data() + (static_cast<std::uint64_t>(first) - history_start_);
      for (std::size_t i = 0; i < phases_->taps; ++i) sum += w[i] * x[i];
    } else {
      // Outside the input (before its start, past its end at finish) is silence.
      for (std::size_t i = 0; i < phases_->taps; ++i) {
        const std::int64_t j = first + static_cast<std::int64_t>(i);
        if (j >= 0 && static_cast<std::uint64_t>(j) < inputs_)
          sum += w[i] * history_[static_cast<std::size_t>(static_cast<std::uint64_t>(j) - history_start_)];
      }
    }
    return std::clamp(static_cast<float>(sum), -1.0f, 1.0f);
  }
  const double fraction = static_cast<double>(position % kOut) / kOut;
  const std::int64_t first = whole - half_width_ + (fraction > 0 ? 1 : 0);
  const std::int64_t last = whole + half_width_;
  double sum = 0, weights = 0;
  for (std::int64_t j = first; j <= last; ++j) {
    const double w = kernel_->at(std::abs(static_cast<double>(j - whole) - fraction));
    weights += w;
    // Outside the input (before its start, past its end at finish) is silence.
    if (j < 0 || static_cast<std::uint64_t>(j) >= inputs_) continue;
    sum += w * history_[static_cast<std::size_t>(static_cast<std::uint64_t>(j) - history_start_)];
  }
  // Normalised so that every position passes a constant level unchanged;
  // the ringing of a band-limited edge is kept inside the sample range.
  return std::clamp(static_cast<float>(weights > 0 ? sum / weights : 0), -1.0f, 1.0f);
}

void Resampler::drop_history() {
  // Kept: what the next output reads from its first tap on.
  const std::uint64_t next_whole = outputs_ * static_cast<std::uint64_t>(rate_) / kOut;
  const std::uint64_t keep_from = next_whole > static_cast<std::uint64_t>(half_width_) ? next_whole - half_width_ : 0;
  if (keep_from <= history_start_) return;
  const auto drop = static_cast<std::size_t>(std::min<std::uint64_t>(keep_from - history_start_, history_.size()));
  history_.erase(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(drop));
  history_start_ += drop;
}

std::uint64_t Resampler::start_at(std::uint64_t output) {
  outputs_ = output;
  if (passthrough_) {
    inputs_ = output;
    return output;
  }
  // The first tap of that output: every input it and later outputs read
  // comes after it, so no output depends on where the input began.
  const std::uint64_t whole = output * static_cast<std::uint64_t>(rate_) / kOut;
  const auto h = static_cast<std::uint64_t>(half_width_);
  inputs_ = history_start_ = whole > h ? whole - h : 0;
  history_.clear();
  return inputs_;
}

void Resampler::push(std::span<const float> samples, std::vector<float>& out) {
  if (passthrough_) {
    for (float s : samples) out.push_back(clean_sample(s));
    inputs_ += samples.size();
    outputs_ += samples.size();
    return;
  }
  for (float s : samples) history_.push_back(clean_sample(s));
  inputs_ += samples.size();
  const std::uint64_t complete = outputs_complete_at(inputs_);
  for (; outputs_ < complete; ++outputs_) out.push_back(output_at(outputs_));
  drop_history();
}

void Resampler::finish(std::vector<float>& out) {
  if (!passthrough_) {
    const std::uint64_t total = engine_rate_length(static_cast<std::size_t>(inputs_), rate_);
    for (; outputs_ < total; ++outputs_) out.push_back(output_at(outputs_));
  }
  inputs_ = outputs_ = history_start_ = 0;
  history_.clear();
}

}  // namespace vantor
