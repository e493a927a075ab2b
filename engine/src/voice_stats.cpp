/*
 * Accumulates count, sum and packed products of frames, and derives from them the covariance
 * figures that the Bayesian information criterion compares. Frames enter through add or by merging
 * whole statistics, and the frames themselves are not kept. Log determinants come from one shared
 * Cholesky routine, whether for one stretch or for two taken together. The packed order that add
 * writes is the order the other methods read, so they must change together.
 */
#include "voice_stats.h"

#include <algorithm>
#include <cmath>

namespace vantor {
namespace {

// Also sizes the stack arrays below, which is why the constructor clamps dims to it.
constexpr int kMaxDims = 32;

// Index of (i, j), i <= j, in the packed upper triangle of a d x d matrix.
std::size_t packed(std::size_t i, std::size_t j, std::size_t d) { return i * d - i * (i + 1) / 2 + j; }

}  // namespace

// Only the upper triangle is stored, since the products are symmetric: 3 dims take 6 entries, not
// 9.
VoiceStats::VoiceStats(int dims)
    : dims_(std::clamp(dims, 0, kMaxDims)),
      sum_(static_cast<std::size_t>(dims_), 0.0),
      outer_(static_cast<std::size_t>(dims_ * (dims_ + 1) / 2), 0.0) {}

void VoiceStats::add(const float* frame) {
  count_ += 1;
  const auto d = static_cast<std::size_t>(dims_);
  double* o = outer_.data();
  for (std::size_t i = 0; i < d; ++i) {
    const double xi = frame[i];
    sum_[i] += xi;
    // Walks the triangle row by row, so the running pointer matches packed(): for 3 dims the order
    // is 00, 01, 02, 11, 12, 22.
    for (std::size_t j = i; j < d; ++j) *o++ += xi * frame[j];
  }
}

void VoiceStats::remove(const float* frame) {
  count_ -= 1;
  const auto d = static_cast<std::size_t>(dims_);
  double* o = outer_.data();
  for (std::size_t i = 0; i < d; ++i) {
    const double xi = frame[i];
    sum_[i] -= xi;
    for (std::size_t j = i; j < d; ++j) *o++ -= xi * frame[j];
  }
}

// A default-constructed value takes over the other's dims and sums, so it can start an
// accumulation. Otherwise both sides need equal dims, because the loops run over this object's
// lengths.
VoiceStats& VoiceStats::operator+=(const VoiceStats& other) {
  if (other.dims_ == 0) return *this;
  if (dims_ == 0) return *this = other;
  count_ += other.count_;
  for (std::size_t i = 0; i < sum_.size(); ++i) sum_[i] += other.sum_[i];
  for (std::size_t i = 0; i < outer_.size(); ++i) outer_[i] += other.outer_[i];
  return *this;
}

VoiceStats& VoiceStats::operator-=(const VoiceStats& other) {
  if (other.dims_ == 0) return *this;
  count_ -= other.count_;
  for (std::size_t i = 0; i < sum_.size(); ++i) sum_[i] -= other.sum_[i];
  for (std::size_t i = 0; i < outer_.size(); ++i) outer_[i] -= other.outer_[i];
  return *this;
}

std::vector<double> VoiceStats::variances() const {
  std::vector<double> v(sum_.size(), 0.0);
  if (count_ <= 0) return v;
  const auto d = static_cast<std::size_t>(dims_);
  for (std::size_t i = 0; i < d; ++i) {
    const double mean = sum_[i] / count_;
    // The mean of the squares less the square of the mean; rounding can push that slightly below
    // zero for near-constant features, hence the clamp.
    v[i] = std::max(0.0, outer_[packed(i, i, d)] / count_ - mean * mean);
  }
  return v;
}

namespace {

// The log determinant of the floored covariance of `count` frames whose
// sums are `sum` and `outer` (packed), by a Cholesky factor.
double log_det_of(double count, const double* sum, const double* outer, std::size_t d, std::span<const double> floor) {
  // No frames or no features count as 0, which also avoids dividing by zero.
  if (count <= 0 || d == 0) return 0;
  double c[kMaxDims * kMaxDims];  // lower triangle, row-major
  const double* o = outer;
  for (std::size_t i = 0; i < d; ++i) {
    const double mi = sum[i] / count;
    // Reads the packed upper triangle in its stored order and writes each entry to its mirrored
    // place in the lower one. Frames 1 and 3 of a single feature have sum 4 and product sum 10,
    // giving 10 / 2 - 2 * 2 = 1.
    for (std::size_t j = i; j < d; ++j) c[j * d + i] = *o++ / count - mi * (sum[j] / count);
  }
  double log_det = 0;
  for (std::size_t j = 0; j < d; ++j) {
    const double floor_j = j < floor.size() ? floor[j] : 0.0;
    double diag = std::max(0.0, c[j * d + j]) + floor_j;
    for (std::size_t k = 0; k < j; ++k) diag -= c[j * d + k] * c[j * d + k];
    // Rounding can leave a floored matrix a hair from positive: keep a floor.
    diag = std::max(diag, std::max(floor_j, 1e-12) * 1e-3);
    const double l = std::sqrt(diag);
    c[j * d + j] = l;
    // The determinant is the product of the squared pivots, so its log is a sum that cannot
    // overflow as the product might.
    log_det += 2 * std::log(l);
    for (std::size_t i = j + 1; i < d; ++i) {
      double v = c[i * d + j];
      for (std::size_t k = 0; k < j; ++k) v -= c[i * d + k] * c[j * d + k];
      c[i * d + j] = v / l;
    }
  }
  return log_det;
}

}  // namespace

double VoiceStats::log_det(std::span<const double> floor) const {
  return log_det_of(count_, sum_.data(), outer_.data(), static_cast<std::size_t>(dims_), floor);
}

double VoiceStats::log_det_together(const VoiceStats& other, std::span<const double> floor) const {
  // A side without dims adds nothing, so the other side's own log determinant is the answer.
  if (other.dims_ != dims_) return other.dims_ == 0 ? log_det(floor) : other.log_det(floor);
  double sum[kMaxDims];
  double outer[kMaxDims * (kMaxDims + 1) / 2];
  for (std::size_t i = 0; i < sum_.size(); ++i) sum[i] = sum_[i] + other.sum_[i];
  for (std::size_t i = 0; i < outer_.size(); ++i) outer[i] = outer_[i] + other.outer_[i];
  return log_det_of(count_ + other.count_, sum, outer, static_cast<std::size_t>(dims_), floor);
}

double delta_bic(const VoiceStats& a, double a_log_det, const VoiceStats& b, double b_log_det,
                 std::span<const double> floor, const BicSettings& settings) {
  const double n = a.count() + b.count();
  const double d = std::max(a.dims(), b.dims());
  // One Gaussian's free parameters, a mean and a symmetric covariance: 2 + 3 = 5 for 2 features.
  // With 100 frames and penalty 1 the gain must then exceed 0.5 * 5 * ln 100, about 11.5, for a
  // positive result.
  const double parameters = d + d * (d + 1) / 2;
  const double gain = 0.5 * (n * a.log_det_together(b, floor) - a.count() * a_log_det - b.count() * b_log_det);
  return gain - 0.5 * settings.penalty * parameters * std::log(n);
}

double delta_bic(const VoiceStats& a, const VoiceStats& b, std::span<const double> floor, const BicSettings& settings) {
  // Both log determinants must use the same floor as the joint one, or the gain would compare
  // differently raised covariances.
  return delta_bic(a, a.log_det(floor), b, b.log_det(floor), floor, settings);
}

}  // namespace vantor
