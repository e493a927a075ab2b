#pragma once
// What a stretch of voice frames amounts to: the count, sum and sum of
// products of their features, the fixed-length statistics of one Gaussian
// with a full covariance. Two stretches are told apart by the Bayesian
// information criterion: how much better two Gaussians explain their frames
// than one does, less a penalty for the extra Gaussian.
//
// Guaranteed: the statistics are fixed-length (dims values and a packed
// triangle of products, at most 32 features), whatever the frame count, so
// a stretch of hours costs what a stretch of a second does; frames added one
// by one or as several stretches' statistics give the same values up to
// rounding; log_det and delta_bic are finite for any count, one frame or
// none included, because each variance is raised by the floor first (and
// kept above a tiny positive value); delta_bic is symmetric in its two
// stretches.
// Not guaranteed: a sign that matches a human's judgement of two voices (the
// penalty decides where "alike" ends); bit-identical sums for another order
// of frames, or after remove(), which subtracts in floating point.
// Not thread-safe: a value type; distinct values may be used on distinct
// threads, and const members of one value from several at once.
#include <span>
#include <vector>

namespace vantor {

class VoiceStats {
 public:
  VoiceStats() = default;
  explicit VoiceStats(int dims);

  int dims() const { return dims_; }
  double count() const { return count_; }
  bool empty() const { return count_ <= 0; }

  void add(const float* frame);
  void remove(const float* frame);  // one that was added
  VoiceStats& operator+=(const VoiceStats& other);
  VoiceStats& operator-=(const VoiceStats& other);  // other must be a part of this

  // The variance of each feature (what a covariance floor is scaled by).
  std::vector<double> variances() const;
  // The log determinant of the covariance, each variance raised by the
  // matching `floor` first (so that few or identical frames still give a
  // finite value).
  double log_det(std::span<const double> floor) const;
  // The same for the frames of this and `other` together.
  double log_det_together(const VoiceStats& other, std::span<const double> floor) const;

 private:
  int dims_ = 0;
  double count_ = 0;
  std::vector<double> sum_;    // dims
  std::vector<double> outer_;  // dims x dims, row-major
};

struct BicSettings {
  double penalty = 1.0;  // the weight of the extra Gaussian's parameters
};

// Positive when `a` and `b` are better explained by a Gaussian each than by
// one for both: the larger, the more unlike they are.
double delta_bic(const VoiceStats& a, const VoiceStats& b, std::span<const double> floor, const BicSettings& settings);
// The same with the two log determinants known (clustering keeps them).
double delta_bic(const VoiceStats& a, double a_log_det, const VoiceStats& b, double b_log_det,
                 std::span<const double> floor, const BicSettings& settings);

}  // namespace vantor
