#include "audio_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "regular_file.h"
#include "resampler.h"
#include "vantor_abi.h"

namespace vantor {
namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

std::uint32_t le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

struct WaveFormat {
  std::uint16_t format = 0;
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;
  std::uint16_t bits = 0;
};

float decode_sample(const unsigned char* p, const WaveFormat& f) {
  switch (f.bits) {
    case 16: return static_cast<std::int16_t>(le16(p)) / 32768.0f;
    case 24: {
      std::int32_t v = static_cast<std::int32_t>((p[0] << 8) | (p[1] << 16) | (static_cast<std::uint32_t>(p[2]) << 24)) >> 8;
      return v / 8388608.0f;
    }
    case 32:
      if (f.format == kFormatFloat) {
        float v;
        std::uint32_t bits = le32(p);
        std::memcpy(&v, &bits, sizeof v);
        return clean_sample(v);
      }
      return static_cast<float>(static_cast<std::int32_t>(le32(p)) / 2147483648.0);
    default: return 0.0f;
  }
}

bool supported(const WaveFormat& f) {
  if (f.channels == 0 || !supported_sample_rate(f.rate)) return false;
  if (f.format == kFormatFloat) return f.bits == 32;
  if (f.format == kFormatPcm) return f.bits == 16 || f.bits == 24 || f.bits == 32;
  return false;
}

}  // namespace

float clean_sample(float v) { return std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f; }

std::vector<float> resample_to_engine_rate(std::span<const float> samples, int rate) {
  std::vector<float> out;
  Resampler resampler(rate);
  resampler.push(samples, out);
  resampler.finish(out);
  return out;
}

std::expected<std::vector<float>, std::int32_t> read_audio_file(const std::filesystem::path& path) {
  auto file = read_regular_file(path, kMaxAudioFileBytes, Oversize::refuse);
  if (!file) {
    return std::unexpected(file.error() == FileRefusal::too_large ? VANTOR_INVALID_AUDIO_FORMAT : VANTOR_READ_AUDIO);
  }
  const std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char*>(file->data()), file->size());
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    return std::unexpected(VANTOR_INVALID_AUDIO_FORMAT);

  WaveFormat fmt;
  bool have_fmt = false;
  const unsigned char* data = nullptr;
  std::size_t data_len = 0;
  std::size_t pos = 12;
  while (pos + 8 <= bytes.size()) {
    const unsigned char* chunk = bytes.data() + pos;
    const std::size_t len = le32(chunk + 4);
    const std::size_t body = pos + 8;
    const std::size_t avail = std::min(len, bytes.size() - body);
    if (std::memcmp(chunk, "fmt ", 4) == 0 && avail >= 16) {
      fmt.format = le16(chunk + 8);
      fmt.channels = le16(chunk + 10);
      fmt.rate = le32(chunk + 12);
      fmt.bits = le16(chunk + 22);
      if (fmt.format == kFormatExtensible && avail >= 26) fmt.format = le16(chunk + 8 + 24);
      have_fmt = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      data = bytes.data() + body;
      data_len = avail;  // a stream writer may leave the length unset: take what is there
      break;
    }
    pos = body + len + (len & 1);
  }
  if (!have_fmt || !supported(fmt) || data == nullptr) return std::unexpected(VANTOR_INVALID_AUDIO_FORMAT);

  const std::size_t frame_bytes = static_cast<std::size_t>(fmt.bits / 8) * fmt.channels;
  const std::size_t frames = data_len / frame_bytes;
  if (frames == 0) return std::unexpected(VANTOR_INVALID_AUDIO);
  std::vector<float> mono(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    float sum = 0;
    for (std::size_t c = 0; c < fmt.channels; ++c)
      sum += decode_sample(data + i * frame_bytes + c * (fmt.bits / 8), fmt);
    mono[i] = sum / fmt.channels;
  }
  return resample_to_engine_rate(mono, static_cast<int>(fmt.rate));
}

}  // namespace vantor
