/*
 * Reads WAV files back in two independent ways, so that a test can check a written file without
 * trusting one reader. The parser walks the chunks of a byte buffer and returns at the data chunk,
 * with the header fields met on the way; the other way asks soxi or ffprobe and turns their
 * printed text into numbers. A missing result means that the bytes did not parse or a tool did not
 * run as wanted.
 */
#include "audio/testing/wav_probe.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/support/run_command.h"

namespace tavro::testing_support {
namespace {

// Little-endian, put together by shifts so the host's byte order plays no part: the bytes 80 BB
// give 0xBB80, 48000. Both bytes must lie inside the span.
std::uint16_t u16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(u16(b, at)) | (static_cast<std::uint32_t>(u16(b, at + 2)) << 16);
}
std::string tag(std::span<const std::uint8_t> b, std::size_t at) {
  return std::string(reinterpret_cast<const char*>(b.data() + at), 4);
}

}  // namespace

std::optional<ParsedWav> parse_wav(std::span<const std::uint8_t> b) {
  // The smallest header: 12 bytes of RIFF, 24 of "fmt " with its 16-byte body, and 8 that open the
  // data chunk.
  if (b.size() < 44) return std::nullopt;
  ParsedWav wav;
  wav.riff_tag = tag(b, 0);
  wav.riff_size = u32(b, 4);
  if (tag(b, 8) != "WAVE") return std::nullopt;
  std::size_t at = 12;
  std::uint64_t data_size = 0;
  while (at + 8 <= b.size()) {
    const std::string id = tag(b, at);
    const std::uint32_t size = u32(b, at + 4);
    const std::size_t body = at + 8;
    if (id == "ds64") {
      // The body opens with the 64-bit RIFF size, so the data size starts 8 bytes in, low half
      // first. This chunk has to come before "data", where the value is used.
      data_size = static_cast<std::uint64_t>(u32(b, body + 8)) | (static_cast<std::uint64_t>(u32(b, body + 12)) << 32);
    } else if (id == "fmt ") {
      wav.format_tag = u16(b, body);
      wav.channels = u16(b, body + 2);
      wav.sample_rate = u32(b, body + 4);
      wav.byte_rate = u32(b, body + 8);
      wav.block_align = u16(b, body + 12);
      wav.bits_per_sample = u16(b, body + 14);
      if (size >= 40) wav.channel_mask = u32(b, body + 20);
    } else if (id == "data") {
      wav.data_size = size;
      wav.header_size = body;
      // RF64 sets the 32-bit size to its maximum to say that the real one is in "ds64".
      const std::uint64_t bytes = size == 0xFFFFFFFF ? data_size : size;
      if (body + bytes > b.size()) return std::nullopt;
      // Samples are taken as 16-bit whatever bits_per_sample says, with the channels interleaved;
      // an odd last byte is dropped.
      wav.samples.resize(static_cast<std::size_t>(bytes / 2));
      std::memcpy(wav.samples.data(), b.data() + body, wav.samples.size() * 2);
      return wav;
    }
    // Also steps over chunks with an unknown id.
    at = body + size;
  }
  return std::nullopt;
}

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& file) {
  // A file that can't be opened gives an empty vector, which parse_wav then turns down as too
  // short.
  std::ifstream in(file, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::optional<ToolView> soxi_view(const std::filesystem::path& file) {
  // One run per value, as each option prints a single number. The codec and format stay empty in
  // this view.
  auto rate = run_filter({"soxi", "-r", file.string()}, "");
  auto channels = run_filter({"soxi", "-c", file.string()}, "");
  auto duration = run_filter({"soxi", "-D", file.string()}, "");
  if (!rate || !channels || !duration) return std::nullopt;
  ToolView view;
  view.sample_rate = static_cast<std::uint32_t>(std::stoul(*rate));
  view.channels = static_cast<std::uint16_t>(std::stoul(*channels));
  view.duration_seconds = std::stod(*duration);
  return view;
}

std::optional<ToolView> ffprobe_view(const std::filesystem::path& file) {
  auto out = run_filter({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                         "stream=sample_rate,channels,codec_name:format=format_name,duration", "-of",
                         "default=noprint_wrappers=1", file.string()},
                        "");
  if (!out) return std::nullopt;
  ToolView view;
  std::istringstream lines(*out);
  std::string line;
  while (std::getline(lines, line)) {
    const auto eq = line.find('=');
    // The output is one key=value per line; fields are matched by key, so their order doesn't
    // matter.
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "sample_rate") view.sample_rate = static_cast<std::uint32_t>(std::stoul(value));
    if (key == "channels") view.channels = static_cast<std::uint16_t>(std::stoul(value));
    if (key == "codec_name") view.codec = value;
    if (key == "format_name") view.format = value;
    // ffprobe prints "N/A" for an unknown duration, on which std::stod would throw; the duration
    // then stays 0.
    if (key == "duration" && value != "N/A") view.duration_seconds = std::stod(value);
  }
  return view;
}

double rms(std::span<const std::int16_t> samples) {
  // Avoids dividing by zero. Otherwise, samples of 16384 and -16384 give 0.5.
  if (samples.empty()) return 0;
  double sum = 0;
  for (std::int16_t s : samples) sum += (s / 32768.0) * (s / 32768.0);
  return std::sqrt(sum / static_cast<double>(samples.size()));
}

}  // namespace tavro::testing_support
