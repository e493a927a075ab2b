#pragma once
// Converts audio at a supported rate to the engine's 16 kHz, piece by piece,
// with the same result as converting the whole input at once. Batch runs and
// streams share it, so both hear the same samples for the same audio.
//
// Each output sample is the input band-limited by a Kaiser-windowed sinc
// (60 dB stop band) and read at its exact position k * rate / 16000, kept
// as a whole number and a remainder so no error adds up over hours. The pass
// band reaches 0.425 of the lower of the two rates (6.8 kHz when reducing to
// 16 kHz), the stop band begins at 0.525 of it: what still folds back lands
// above 7.6 kHz, outside the band the recogniser listens to, or is 60 dB down. Input samples are
// cleaned (clean_sample) first, outputs are kept in [-1, 1]; 16 kHz input
// is only cleaned.
//
// Guaranteed: after the whole input and finish(), exactly
// engine_rate_length(inputs, rate) samples were given, whatever the pieces.
// Before finish(), an output is given as soon as every input it reads has
// arrived (its filter reaches about 1.1 ms of input ahead).
// Not thread-safe: one owner pushes in order.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace vantor {

// The number of 16 kHz samples that `count` samples at a supported `rate`
// become: ceil(count * 16000 / rate).
std::size_t engine_rate_length(std::size_t count, int rate);

class Resampler {
 public:
  // `rate` must be supported (supported_sample_rate).
  explicit Resampler(int rate);

  int rate() const { return rate_; }
  // The outputs that `more` further input samples would complete.
  std::size_t output_for(std::size_t more) const;
  // The most further input samples whose outputs number at most `max_output`.
  std::size_t input_for(std::size_t max_output) const;
  // The outputs finish() would give now.
  std::size_t pending() const;

  // Makes a resampler that was given nothing yet start at output `output`:
  // from here on it gives exactly the outputs a resampler given the whole
  // input from its start gives from there on. Returns the index of the first
  // input sample it wants next (a reader starts there).
  std::uint64_t start_at(std::uint64_t output);

  // Takes the next input samples and appends the outputs they complete.
  void push(std::span<const float> samples, std::vector<float>& out);
  // Ends the input: appends the outputs still owed, reading silence past its
  // end. Later pushes start a new input at the same rate.
  void finish(std::vector<float>& out);

 private:
  struct Kernel;

  struct Phases;

  std::uint64_t outputs_complete_at(std::uint64_t inputs) const;
  float output_at(std::uint64_t k) const;
  void drop_history();

  int rate_;
  bool passthrough_;
  int half_width_ = 0;  // input samples on each side of an output's position
  std::shared_ptr<const Kernel> kernel_;
  // The normalised weights of every position an output can fall on between
  // two inputs, for the rates that have few (all the usual ones); null for
  // the others, whose weights are worked out per output.
  std::shared_ptr<const Phases> phases_;
  std::uint64_t inputs_ = 0;   // input samples taken
  std::uint64_t outputs_ = 0;  // output samples given
  std::vector<float> history_;  // inputs from history_start_ on
  std::uint64_t history_start_ = 0;
};

}  // namespace vantor
