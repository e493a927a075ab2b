#pragma once
// The pitch of voiced speech, frame by frame, for telling voices apart: the
// input is halved to 8 kHz and each 10 ms frame gets the period that the
// cumulative mean normalised difference of a 25 ms window finds (de
// Cheveigné and Kawahara's method) between 60 and 500 Hz, or none when no
// period stands out (noise, silence, unvoiced sounds).
//
// Frame k is the k-th 10 ms frame of the input (samples [160 k, 160 k + 160)
// at 16 kHz); its window starts with it. A frame is given once the samples
// its window reads have arrived, about 32 ms after its end.
// Not thread-safe: one owner pushes in order.
#include <cstdint>
#include <span>
#include <vector>

namespace vantor {

class PitchTrack {
 public:
  struct Frame {
    float hz = 0;  // 0: no pitch
    float aperiodicity = 1;  // the normalised difference at the period (0: a perfect period)
  };

  // Takes the next 16 kHz samples and appends the frames they complete.
  void push(std::span<const float> samples, std::vector<Frame>& out);

 private:
  Frame analyse(const float* window);

  std::vector<float> high_;       // 16 kHz input not yet halved
  std::vector<float> low_;        // 8 kHz input from the next frame's window on
  std::vector<float> difference_;  // the difference function, kept to save allocations
};

}  // namespace vantor
