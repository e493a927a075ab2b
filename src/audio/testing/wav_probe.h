// Test helper: reading back WAV files, with our own parser (every header
// field) and with the real tools (soxi and ffprobe).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tavro::testing_support {

struct ParsedWav {
  std::string riff_tag;  // "RIFF" or "RF64"
  std::uint32_t riff_size = 0;
  std::uint16_t format_tag = 0;
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;
  std::uint32_t byte_rate = 0;
  std::uint16_t block_align = 0;
  std::uint16_t bits_per_sample = 0;
  std::uint32_t channel_mask = 0;  // extensible form only
  std::uint32_t data_size = 0;
  std::size_t header_size = 0;     // where the samples start
  std::vector<std::int16_t> samples;
};

// Parses the layout our writer makes (RIFF or RF64, "fmt " then "data").
std::optional<ParsedWav> parse_wav(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> read_bytes(const std::filesystem::path& file);

// What a tool reports of a file.
struct ToolView {
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;
  std::string codec;         // ffprobe's codec name ("pcm_s16le", "mp3")
  std::string format;        // ffprobe's format name ("wav", "mp3")
  double duration_seconds = 0;
};

std::optional<ToolView> soxi_view(const std::filesystem::path& file);
std::optional<ToolView> ffprobe_view(const std::filesystem::path& file);

// Root mean square of 16-bit samples, on the scale -1..1.
double rms(std::span<const std::int16_t> samples);

}  // namespace tavro::testing_support
