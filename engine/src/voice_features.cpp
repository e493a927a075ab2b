/*
 * Keeps both arrays of a run of frames in step, one flag and dims values per frame, as frames join
 * at the back and leave at the front.
 */
#include "voice_features.h"

#include <algorithm>

namespace vantor {

void VoiceFrames::append(bool is_voiced, std::span<const float> frame_values) {
  voiced.push_back(is_voiced ? 1 : 0);
  const std::size_t at = values.size();
  values.resize(at + static_cast<std::size_t>(dims), 0.0f);
  if (is_voiced)
    std::copy_n(frame_values.begin(), std::min(frame_values.size(), static_cast<std::size_t>(dims)), values.begin() + static_cast<std::ptrdiff_t>(at));
}

void VoiceFrames::drop_before(std::uint64_t frame) {
  if (frame <= first) return;
  // Capped at the frames held: with first at 10 and 5 frames, dropping before 100 removes 5 and
  // leaves first at 15, where the next append belongs.
  const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(frame - first, voiced.size()));
  voiced.erase(voiced.begin(), voiced.begin() + static_cast<std::ptrdiff_t>(n));
  values.erase(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n * static_cast<std::size_t>(dims)));
  first += n;
}

}  // namespace vantor
