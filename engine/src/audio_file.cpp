/*
 * Reads WAV audio as mono float samples at the engine's rate, a block at a time. Opening a reader
 * walks the file's chunks once to learn the sample format and where the samples lie; each read
 * then decodes one block, averages its channels and passes it to a resampler that keeps its state
 * between blocks. The read that reaches the end also flushes that resampler, so the blocks must be
 * read in order. Failures come back as the result codes of the C interface.
 */
#include "audio_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "vantor_abi.h"

namespace vantor {
namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
constexpr std::uint32_t kUnsetSize = 0xFFFFFFFF;
// Chunks before the samples are skipped; this many at most, so a file of
// tiny chunks cannot keep the reader busy.
constexpr int kMaxChunksBeforeData = 4096;

// The top byte is widened before its shift because a byte of 0x80 or more would not fit a signed
// int there.
std::uint32_t le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint64_t le64(const unsigned char* p) { return le32(p) | (static_cast<std::uint64_t>(le32(p + 4)) << 32); }

// Compares exactly four bytes, so the tag must have four characters, "fmt " with its space
// included.
bool tag_is(const unsigned char* p, std::string_view tag) { return std::memcmp(p, tag.data(), 4) == 0; }

float decode_sample(const unsigned char* p, const WaveLayout& f) {
  switch (f.bits) {
    case 16: return static_cast<std::int16_t>(le16(p)) / 32768.0f;
    case 24: {
      // The three bytes go into the top of the word and are shifted back down, which copies the
      // sign: FF FF FF becomes 0xFFFFFF00, that is -256, then -1.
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

// Passing this check also means at least 2 bytes per frame, so read_layout can divide by the frame
// size.
bool supported(const WaveLayout& f) {
  if (f.channels == 0 || !supported_sample_rate(f.rate)) return false;
  if (f.format == kFormatFloat) return f.bits == 32;
  if (f.format == kFormatPcm) return f.bits == 16 || f.bits == 24 || f.bits == 32;
  return false;
}

// Finds the format and the samples of a RIFF/WAVE or RF64 file.
std::expected<WaveLayout, std::int32_t> read_layout(const RegularFile& file) {
  unsigned char head[12];
  auto got = file.read_at(0, head, sizeof head);
  if (!got) return std::unexpected(VANTOR_READ_AUDIO);
  const bool rf64 = *got == sizeof head && tag_is(head, "RF64");
  if (*got < sizeof head || !(tag_is(head, "RIFF") || rf64) || !tag_is(head + 8, "WAVE"))
    return std::unexpected(VANTOR_INVALID_AUDIO_FORMAT);

  WaveLayout layout;
  bool have_fmt = false;
  std::optional<std::uint64_t> ds64_data_size;
  std::uint64_t pos = 12;
  for (int n = 0; n < kMaxChunksBeforeData && pos + 8 <= file.size(); ++n) {
    // Room for the chunk header and the 40 body bytes of an extensible format chunk; longer bodies
    // are not needed here.
    unsigned char chunk[8 + 40];
    auto read = file.read_at(pos, chunk, sizeof chunk);
    if (!read) return std::unexpected(VANTOR_READ_AUDIO);
    if (*read < 8) break;
    const std::uint32_t len32 = le32(chunk + 4);
    const std::uint64_t body = pos + 8;
    const std::size_t avail = std::min<std::size_t>(len32, *read - 8);  // of the body, in `chunk`
    if (rf64 && n == 0) {
      // An RF64 file's first chunk holds its 64-bit sizes: the RIFF size,
      // the data size, the sample count and a table this reader needs not.
      if (!tag_is(chunk, "ds64") || avail < 24) return std::unexpected(VANTOR_INVALID_AUDIO_FORMAT);
      ds64_data_size = le64(chunk + 8 + 8);
    } else if (tag_is(chunk, "fmt ") && avail >= 16) {
      layout.format = le16(chunk + 8);
      layout.channels = le16(chunk + 10);
      layout.rate = le32(chunk + 12);
      layout.bits = le16(chunk + 22);
      // An extensible header keeps the real format code in the first two bytes of its sub-format
      // field, at body offset 24, hence the 26 bytes.
      if (layout.format == kFormatExtensible && avail >= 26) layout.format = le16(chunk + 8 + 24);
      have_fmt = true;
    } else if (tag_is(chunk, "data")) {
      if (!have_fmt || !supported(layout)) break;
      const std::uint64_t there = file.size() - body;
      std::uint64_t size = len32;
      // An RF64 file cannot get here without its ds64 size, as its first chunk must have supplied
      // it. In a plain RIFF file the unset size means all that follows.
      if (len32 == kUnsetSize) size = rf64 ? *ds64_data_size : there;
      layout.data_offset = body;
      const std::uint64_t frame_bytes = static_cast<std::uint64_t>(layout.bits / 8) * layout.channels;
      // The declared size is cut to what the file holds and a partial last frame is dropped: 1003
      // bytes of 16-bit stereo give 250 frames.
      layout.frames = std::min(size, there) / frame_bytes;
      if (layout.frames == 0) return std::unexpected(VANTOR_INVALID_AUDIO);
      return layout;
    }
    // Chunk bodies are padded to an even length: one of 5 bytes at offset 20 puts the next header
    // at 26.
    pos = body + len32 + (len32 & 1);
  }
  return std::unexpected(VANTOR_INVALID_AUDIO_FORMAT);
}

}  // namespace

// NaN and both infinities become silence, not full scale; clamp alone would let NaN through.
float clean_sample(float v) { return std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f; }

std::vector<float> resample_to_engine_rate(std::span<const float> samples, int rate) {
  std::vector<float> out;
  Resampler resampler(rate);
  resampler.push(samples, out);
  resampler.finish(out);
  return out;
}

AudioFileReader::AudioFileReader(RegularFile file, WaveLayout layout)
    : file_(std::move(file)), layout_(layout), resampler_(static_cast<int>(layout.rate)) {}

std::expected<AudioFileReader, std::int32_t> AudioFileReader::open(const std::filesystem::path& path) {
  auto file = RegularFile::open(path);
  if (!file) return std::unexpected(VANTOR_READ_AUDIO);
  auto layout = read_layout(*file);
  if (!layout) return std::unexpected(layout.error());
  return AudioFileReader(std::move(*file), *layout);
}

// Reuses the parsed layout, but not the read position or the resampler's state.
std::expected<AudioFileReader, std::int32_t> AudioFileReader::another() const {
  auto file = file_.another();
  if (!file) return std::unexpected(VANTOR_READ_AUDIO);
  return AudioFileReader(std::move(*file), layout_);
}

std::uint64_t AudioFileReader::engine_samples() const {
  return engine_rate_length(static_cast<std::size_t>(layout_.frames), static_cast<int>(layout_.rate));
}

void AudioFileReader::start_at(std::uint64_t sample) {
  // The resampler names the input frame to begin from. The cap keeps the unsigned count of
  // remaining frames in read() from wrapping.
  frames_read_ = std::min(resampler_.start_at(sample), layout_.frames);
}

// Appends to `out` and returns whether more may follow. The call that returns false can still have
// added samples, so the caller must use them. With 50000 frames at 44100 Hz the blocks are 22050,
// 22050 and 5900 frames, and the third returns false.
std::expected<bool, std::int32_t> AudioFileReader::read(std::vector<float>& out) {
  if (finished_) return false;
  const std::size_t frame_bytes = static_cast<std::size_t>(layout_.bits / 8) * layout_.channels;
  const auto block = static_cast<std::uint64_t>(std::max<std::uint32_t>(1, layout_.rate / 2));
  const auto frames = static_cast<std::size_t>(std::min(block, layout_.frames - frames_read_));
  bytes_.resize(frames * frame_bytes);
  auto got = file_.read_at(layout_.data_offset + frames_read_ * frame_bytes, bytes_.data(), bytes_.size());
  if (!got) return std::unexpected(VANTOR_READ_AUDIO);
  // A file that shrank since it was opened ends where it ends now.
  const std::size_t whole = *got / frame_bytes;
  mono_.resize(whole);
  const std::size_t sample_bytes = layout_.bits / 8;
  for (std::size_t i = 0; i < whole; ++i) {
    const unsigned char* frame = bytes_.data() + i * frame_bytes;
    float sum = 0;
    for (std::size_t c = 0; c < layout_.channels; ++c) sum += decode_sample(frame + c * sample_bytes, layout_);
    // Averaging rather than summing keeps the mix within the range of one channel: 0.5 and -0.1
    // give 0.2.
    mono_[i] = sum / layout_.channels;
  }
  resampler_.push(mono_, out);
  frames_read_ += whole;
  if (whole < frames || frames_read_ >= layout_.frames) {
    resampler_.finish(out);
    finished_ = true;
    return false;
  }
  return true;
}

// Holds the whole converted file in memory; a read error part way discards what was decoded.
std::expected<std::vector<float>, std::int32_t> read_audio_file(const std::filesystem::path& path) {
  auto reader = AudioFileReader::open(path);
  if (!reader) return std::unexpected(reader.error());
  std::vector<float> out;
  for (;;) {
    auto more = reader->read(out);
    if (!more) return std::unexpected(more.error());
    if (!*more) return out;
  }
}

}  // namespace vantor
