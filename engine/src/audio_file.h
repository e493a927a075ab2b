#pragma once
// Reading the audio a batch run is given, a block at a time: RIFF/WAVE files
// and RF64 files (the 64-bit sizes of a "ds64" chunk, as the recorder writes
// recordings over 4 GiB) with 16-bit, 24-bit or 32-bit integer PCM or 32-bit
// float samples, any channel count, at a sample rate the engine takes,
// converted to the engine's own rate (resampler.h, which streams share).
// Memory does not grow with the file's length: a reader holds one block.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "regular_file.h"
#include "resampler.h"

namespace vantor {

inline constexpr int kEngineSampleRate = 16000;

// The sample rates the engine takes, for files and for stream input alike.
// Converting to 16 kHz at most doubles the number of samples, so no claimed
// rate can make a small input ask for a large buffer (a 400 KB file claiming
// 1 Hz would otherwise ask for 12.8 GB).
inline constexpr std::int64_t kMinSampleRate = 8000;
inline constexpr std::int64_t kMaxSampleRate = 384000;
constexpr bool supported_sample_rate(std::int64_t rate) { return rate >= kMinSampleRate && rate <= kMaxSampleRate; }

// The layout of a WAVE file's samples.
struct WaveLayout {
  std::uint16_t format = 0;  // 1 integer PCM, 3 float (an extensible file's sub-format)
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;
  std::uint16_t bits = 0;
  std::uint64_t data_offset = 0;  // where the first sample frame starts
  std::uint64_t frames = 0;       // sample frames in the file
};

// Reads a file's samples as 16 kHz mono floats in [-1, 1], a block at a time.
//
// Errors are result codes: VANTOR_READ_AUDIO when the file cannot be read or
// is not a regular file (a device, a pipe, a folder),
// VANTOR_INVALID_AUDIO_FORMAT when it is not a WAVE or RF64 file of a
// supported encoding or claims a rate outside the supported ones,
// VANTOR_INVALID_AUDIO when it holds no samples. A data chunk is taken as far
// as its size says and the file goes (a stream writer may leave the size
// unset: 0xFFFFFFFF in a RIFF file reads to the end of the file).
// Not thread-safe: one owner reads in order (another() may be called from
// any thread on a reader nobody reads).
class AudioFileReader {
 public:
  static std::expected<AudioFileReader, std::int32_t> open(const std::filesystem::path& path);

  // A reader of the same opened file from its start, for another owner: a
  // worker that hears part of a recording reads the file the run opened,
  // whatever its path names by then. Fails with VANTOR_READ_AUDIO when the
  // process has no descriptor to spare.
  std::expected<AudioFileReader, std::int32_t> another() const;

  const WaveLayout& layout() const { return layout_; }
  // The 16 kHz samples the whole file becomes.
  std::uint64_t engine_samples() const;

  // Before the first read: makes the reads give the 16 kHz samples from
  // `sample` on, exactly those a reader from the start gives there (a file
  // is shared out among workers this way).
  void start_at(std::uint64_t sample);

  // Appends the samples of the next block (about half a second of audio) to
  // `out`. Returns false once the whole file has been given, the
  // resampler's last samples included.
  std::expected<bool, std::int32_t> read(std::vector<float>& out);

 private:
  AudioFileReader(RegularFile file, WaveLayout layout);

  RegularFile file_;
  WaveLayout layout_;
  Resampler resampler_;
  std::uint64_t frames_read_ = 0;
  bool finished_ = false;
  std::vector<unsigned char> bytes_;  // one block of the file
  std::vector<float> mono_;           // that block, channels averaged
};

// Reads the whole file (AudioFileReader's errors); for tests and benchmarks.
std::expected<std::vector<float>, std::int32_t> read_audio_file(const std::filesystem::path& path);

// A sample as the engine keeps it: NaN and infinities become 0, the rest is
// clamped to [-1, 1].
float clean_sample(float v);

// All of `samples` at `rate` (a supported one) converted to 16 kHz with a
// Resampler, its whole output.
std::vector<float> resample_to_engine_rate(std::span<const float> samples, int rate);

}  // namespace vantor
