/*
 * Builds the header bytes that precede 16-bit samples and decides whether their sizes still fit
 * plain RIFF. The decision and the size fields share riff_overhead, so a change to the header
 * layout must be carried into it. wav_header trusts the container it is given: with riff, the
 * sizes are cut to 32 bits, so the choice must come from wav_container_for or agree with it.
 */
#include "audio/wav.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace tavro::audio {
namespace {

// Marks a 32-bit size field as not used; the real value stands in the "ds64" chunk.
constexpr std::uint32_t kUnknownSize = 0xFFFFFFFF;

// Appends to a vector it does not own, which must outlive it. Numbers go out lowest byte first on
// any host: 0x1234 becomes 34 12.
class Bytes {
 public:
  explicit Bytes(std::vector<std::uint8_t>& out) : out_(out) {}
  void tag(std::string_view four) { out_.insert(out_.end(), four.begin(), four.end()); }
  template <std::size_t N>
  void raw(const std::uint8_t (&bytes)[N]) {
    out_.insert(out_.end(), bytes, bytes + N);
  }
  void u16(std::uint16_t v) {
    for (int i = 0; i < 2; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void u64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }

 private:
  std::vector<std::uint8_t>& out_;
};

bool extensible(WavSpec spec) { return spec.channels > 2; }

// Bytes of the "fmt " chunk's body.
std::uint32_t fmt_body_size(WavSpec spec) { return extensible(spec) ? 40 : 16; }

// From "WAVE" to the end of the "data" chunk header, RIFF form.
std::uint64_t riff_overhead(WavSpec spec) { return 4 + 8 + fmt_body_size(spec) + 8; }

void write_fmt(Bytes& b, WavSpec spec) {
  const std::uint16_t block_align = static_cast<std::uint16_t>(spec.channels * 2u);
  b.tag("fmt ");
  b.u32(fmt_body_size(spec));
  b.u16(extensible(spec) ? 0xFFFE : 1);
  b.u16(spec.channels);
  b.u32(spec.sample_rate);
  b.u32(static_cast<std::uint32_t>(static_cast<std::uint64_t>(spec.sample_rate) * spec.channels * 2));
  b.u16(block_align);
  b.u16(16);
  if (!extensible(spec)) return;
  // The 22 bytes that follow are 2 for valid bits, 4 for the mask and 16 for the GUID.
  b.u16(22);  // extension size
  b.u16(16);  // valid bits per sample
  const unsigned mask_bits = std::min<unsigned>(spec.channels, 18);
  // One bit per channel from the lowest up: 6 channels give 0x3F, and 18 or more give 0x3FFFF.
  b.u32(static_cast<std::uint32_t>((std::uint64_t{1} << mask_bits) - 1));
  // KSDATAFORMAT_SUBTYPE_PCM: 00000001-0000-0010-8000-00aa00389b71.
  static constexpr std::uint8_t pcm_guid[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  b.raw(pcm_guid);
}

}  // namespace

WavContainer wav_container_for(WavSpec spec, std::uint64_t sample_count) {
  constexpr std::uint64_t limit = std::numeric_limits<std::uint32_t>::max();
  // Dividing the limit avoids doubling a huge count, which could wrap. Mono has 36 bytes of
  // overhead, so 2147483629 samples still fit and one more needs RF64.
  if (sample_count > (limit - riff_overhead(spec)) / 2) return WavContainer::rf64;
  return WavContainer::riff;
}

std::vector<std::uint8_t> wav_header(WavSpec spec, std::uint64_t sample_count, WavContainer container) {
  std::vector<std::uint8_t> out;
  // The longest header: 68 bytes in extensible form plus 36 for "ds64".
  out.reserve(104);
  Bytes b(out);
  // Saturates: such a count is far beyond what any memory or disk holds.
  const std::uint64_t data_size =
      sample_count > std::numeric_limits<std::uint64_t>::max() / 2 ? std::numeric_limits<std::uint64_t>::max()
                                                                   : sample_count * 2;
  if (container == WavContainer::riff) {
    b.tag("RIFF");
    b.u32(static_cast<std::uint32_t>(riff_overhead(spec) + data_size));
    b.tag("WAVE");
    write_fmt(b, spec);
    b.tag("data");
    b.u32(static_cast<std::uint32_t>(data_size));
    return out;
  }
  constexpr std::uint64_t ds64_chunk = 8 + 28;
  // Guards the division when no channels are given.
  const std::uint64_t frames = spec.channels == 0 ? 0 : sample_count / spec.channels;
  b.tag("RF64");
  b.u32(kUnknownSize);
  b.tag("WAVE");
  b.tag("ds64");
  b.u32(28);
  const std::uint64_t overhead = riff_overhead(spec) + ds64_chunk;
  // Sticks at the maximum instead of wrapping to a small size.
  b.u64(data_size > std::numeric_limits<std::uint64_t>::max() - overhead ? std::numeric_limits<std::uint64_t>::max()
                                                                          : overhead + data_size);
  b.u64(data_size);
  b.u64(frames);
  b.u32(0);  // no table entries
  write_fmt(b, spec);
  b.tag("data");
  b.u32(kUnknownSize);
  return out;
}

}  // namespace tavro::audio
