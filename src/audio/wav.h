// The WAV format both recorders write: 16-bit integer PCM, a RIFF/WAVE file
// of the RIFF header, one "fmt " chunk and one "data" chunk, nothing else,
// little-endian throughout.
//
// Guaranteed: one or two channels get the 16-byte PCM "fmt " chunk (format
// tag 1, a 44-byte header); three or more the 40-byte extensible one
// (format tag 0xFFFE, 16 valid bits, a channel mask of the lowest
// min(channels, 18) bits, PCM sub-format; a 68-byte header). Block align is
// channels x 2 and byte rate sample rate x channels x 2. A recording whose
// sizes would overflow the 32-bit RIFF fields is written as RF64 (EBU Tech
// 3306): "RF64", a "ds64" chunk with the 64-bit sizes, and 0xFFFFFFFF in the
// 32-bit fields, so no header ever holds a wrapped size.
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <vector>

namespace tavro::audio {

struct WavSpec {
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;
};

enum class WavContainer : std::uint8_t { riff, rf64 };

// RIFF while the file's length minus 8 fits in 32 bits, RF64 beyond.
WavContainer wav_container_for(WavSpec spec, std::uint64_t sample_count);

// The header of a file holding `sample_count` samples (all channels
// together); the samples follow it directly.
std::vector<std::uint8_t> wav_header(WavSpec spec, std::uint64_t sample_count, WavContainer container);
inline std::vector<std::uint8_t> wav_header(WavSpec spec, std::uint64_t sample_count) {
  return wav_header(spec, sample_count, wav_container_for(spec, sample_count));
}

// One sample as 16-bit PCM: x * 32767 in float arithmetic, clamped to
// -32768..32767, truncated toward zero; not-a-number gives 0.
inline std::int16_t pcm16_from_float(float sample) {
  float scaled = sample * 32767.0f;
  scaled = scaled < -32768.0f ? -32768.0f : scaled;
  scaled = scaled > 32767.0f ? 32767.0f : scaled;
  scaled = scaled == scaled ? scaled : 0.0f;  // NaN compares unequal to itself
  return static_cast<std::int16_t>(scaled);
}

}  // namespace tavro::audio
