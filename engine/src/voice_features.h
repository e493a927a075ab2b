#pragma once
// What tells one voice from another, frame by frame: a recogniser back end
// gives an extractor of its own (recognizer.h), which hears the whole
// recording in order and marks each 10 ms frame that holds voice with a few
// numbers that differ between speakers and stay alike for one.
//
// Frame k is the k-th 10 ms frame of the recording (samples [160 k,
// 160 k + 160) at 16 kHz, the splitter's frames). Frames are given in order,
// each once, a few tens of milliseconds after its samples arrived.
// Not thread-safe: one owner pushes in order.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vantor {

// Consecutive frames of voice features.
struct VoiceFrames {
  int dims = 0;
  std::uint64_t first = 0;        // the recording's frame index of the first frame held
  std::vector<std::uint8_t> voiced;  // 1 where the frame holds voice
  std::vector<float> values;      // dims values per frame (0 where not voiced)

  std::size_t size() const { return voiced.size(); }
  std::uint64_t end() const { return first + voiced.size(); }
  const float* at(std::size_t i) const { return values.data() + i * static_cast<std::size_t>(dims); }
  // Appends one frame (values ignored when not voiced).
  void append(bool is_voiced, std::span<const float> frame_values);
  // Forgets the frames before the recording's frame `frame`.
  void drop_before(std::uint64_t frame);
};

class VoiceFeatures {
 public:
  virtual ~VoiceFeatures() = default;
  virtual int dims() const = 0;
  // Takes the next 16 kHz samples of the recording and appends the frames
  // they complete to `out` (whose dims it sets).
  virtual void push(std::span<const float> samples, VoiceFrames& out) = 0;
};

}  // namespace vantor
