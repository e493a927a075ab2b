#pragma once
// Reading the audio a batch run is given: RIFF/WAVE files with 16-bit, 24-bit
// or 32-bit integer PCM or 32-bit float samples, any channel count, at a
// sample rate the engine takes, converted to the engine's own rate
// (resampler.h, which streams share).
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <vector>

namespace vantor {

inline constexpr int kEngineSampleRate = 16000;

// The sample rates the engine takes, for files and for stream input alike.
// Converting to 16 kHz at most doubles the number of samples, so no claimed
// rate can make a small input ask for a large buffer (a 400 KB file claiming
// 1 Hz would otherwise ask for 12.8 GB).
inline constexpr std::int64_t kMinSampleRate = 8000;
inline constexpr std::int64_t kMaxSampleRate = 384000;
constexpr bool supported_sample_rate(std::int64_t rate) { return rate >= kMinSampleRate && rate <= kMaxSampleRate; }

// The largest audio file read: what a RIFF header's 32-bit size can describe
// (4 GiB of chunks and the 8-byte header), about 37 hours of 16 kHz mono
// 16-bit audio. A bigger file cannot be a WAVE file and is not read.
inline constexpr std::uint64_t kMaxAudioFileBytes = (std::uint64_t{1} << 32) + 8;

// Reads the file and returns its samples as 16 kHz mono floats in [-1, 1].
// Errors are result codes: VANTOR_READ_AUDIO when the file cannot be read or
// is not a regular file (a device, a pipe, a folder), VANTOR_INVALID_AUDIO_FORMAT
// when it is bigger than kMaxAudioFileBytes, is not a WAVE file of a supported
// encoding or claims a rate outside the supported ones, VANTOR_INVALID_AUDIO
// when it holds no samples.
std::expected<std::vector<float>, std::int32_t> read_audio_file(const std::filesystem::path& path);

// A sample as the engine keeps it: NaN and infinities become 0, the rest is
// clamped to [-1, 1].
float clean_sample(float v);

// All of `samples` at `rate` (a supported one) converted to 16 kHz with a
// Resampler, its whole output.
std::vector<float> resample_to_engine_rate(std::span<const float> samples, int rate);

}  // namespace vantor
