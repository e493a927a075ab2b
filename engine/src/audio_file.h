#pragma once
// Reading the audio a batch run is given: RIFF/WAVE files with 16-bit, 24-bit
// or 32-bit integer PCM or 32-bit float samples, any channel count and rate.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <vector>

namespace vantor {

inline constexpr int kEngineSampleRate = 16000;

// Reads the file and returns its samples as 16 kHz mono floats in [-1, 1].
// Errors are result codes: VANTOR_READ_AUDIO when the file cannot be read,
// VANTOR_INVALID_AUDIO_FORMAT when it is not a WAVE file of a supported
// encoding, VANTOR_INVALID_AUDIO when it holds no samples.
std::expected<std::vector<float>, std::int32_t> read_audio_file(const std::filesystem::path& path);

// Converts mono samples at `rate` to 16 kHz by linear interpolation; rate
// 16000, an invalid rate or no samples give a plain copy.
std::vector<float> resample_to_engine_rate(std::span<const float> samples, int rate);

}  // namespace vantor
