// bzip2 (libbz2), LZMA and xz (liblzma) and zstd (libzstd).
#include <bzlib.h>
#include <lzma.h>
#include <zstd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

#include "zip/decoders.h"

namespace tavro::zip {
namespace {

// Decodes one bzip2 stream through libbz2. init() must succeed before read() is called;
// bzip2_decoder() sees to that. After the stream's end mark, read() returns 0 and leaves any
// further input alone.
class Bzip2Decoder final : public Decoder {
 public:
  explicit Bzip2Decoder(std::unique_ptr<RangeReader> input) : input_(std::move(input)) {}
  ~Bzip2Decoder() override {
    // Only a stream that was initialized may be ended, hence the flag that init() sets on success.
    if (ready_) BZ2_bzDecompressEnd(&stream_);
  }

  std::expected<void, std::string> init() {
    if (BZ2_bzDecompressInit(&stream_, 0, 0) != BZ_OK) return std::unexpected(std::string("bzip2: out of memory"));
    ready_ = true;
    return {};
  }

  std::expected<std::size_t, std::string> read(std::span<std::uint8_t> out) override {
    if (ended_ || out.empty()) return 0;
    // libbz2 counts in unsigned int, so a larger buffer is filled only up to UINT_MAX and the
    // caller gets a short count.
    const std::size_t limit = std::min<std::size_t>(out.size(), UINT_MAX);
    stream_.next_out = reinterpret_cast<char*>(out.data());
    stream_.avail_out = static_cast<unsigned>(limit);
    while (stream_.avail_out > 0) {
      auto bytes = input_->peek();
      if (!bytes) return std::unexpected(std::move(bytes.error()));
      // libbz2 declares next_in without const, though it only reads from it.
      stream_.next_in = const_cast<char*>(reinterpret_cast<const char*>(bytes->data()));
      stream_.avail_in = static_cast<unsigned>(std::min<std::size_t>(bytes->size(), UINT_MAX));
      const unsigned offered = stream_.avail_in;
      const unsigned room = stream_.avail_out;
      const int result = BZ2_bzDecompress(&stream_);
      // Consumes just what the library took; the rest is offered again by the next peek(). This
      // comes before the result is checked, so the reader's position also holds at the end of the
      // stream.
      input_->consume(offered - stream_.avail_in);
      if (result == BZ_STREAM_END) {
        ended_ = true;
        break;
      }
      if (result == BZ_MEM_ERROR) return std::unexpected(std::string("bzip2: out of memory"));
      if (result != BZ_OK) return std::unexpected(std::string("bzip2: data damaged"));
      // No input left and no new output: the stream was cut off. Bytes already made in this call
      // are returned first, and the next call reports the error. With 1000 bytes made before the
      // input ends, this call returns 1000 and the next one fails.
      if (offered == 0 && stream_.avail_out == room) {
        if (stream_.avail_out == limit) return std::unexpected(std::string("bzip2: unexpected end of compressed data"));
        break;
      }
    }
    return limit - stream_.avail_out;
  }

 private:
  std::unique_ptr<RangeReader> input_;
  bz_stream stream_{};
  bool ready_ = false;
  bool ended_ = false;
};

// Turns a liblzma code into a message that starts with the method's name. read() also passes
// LZMA_BUF_ERROR itself when it detects a cut stream.
std::string lzma_error(std::string_view method, lzma_ret code) {
  switch (code) {
    case LZMA_MEM_ERROR: return std::string(method) + ": out of memory";
    case LZMA_MEMLIMIT_ERROR: return std::string(method) + ": the stream needs more memory than allowed";
    case LZMA_FORMAT_ERROR: return std::string(method) + ": not a stream of this format";
    case LZMA_OPTIONS_ERROR: return std::string(method) + ": unsupported options";
    case LZMA_BUF_ERROR: return std::string(method) + ": unexpected end of compressed data";
    default: return std::string(method) + ": data damaged";
  }
}

// Both LZMA flavours through one lzma_stream; `prefix` is fed before the
// entry's bytes (the .lzma header we make for ZIP's LZMA).
class LzmaDecoder final : public Decoder {
 public:
  // method_ is a view, not a copy, so the text must outlive the decoder; the factories below pass
  // string literals.
  LzmaDecoder(std::unique_ptr<RangeReader> input, std::string_view method) : input_(std::move(input)), method_(method) {}
  // lzma_end() accepts a stream that still holds LZMA_STREAM_INIT, so no flag is needed for a
  // failed setup.
  ~LzmaDecoder() override { lzma_end(&stream_); }

  // Lets the factories initialize the stream in place, as the .lzma or the .xz decoder; read() is
  // the same for both.
  lzma_stream& stream() { return stream_; }
  // Must be called before the first read(), with at most 13 bytes, the size of prefix_.
  void set_prefix(std::span<const std::uint8_t> prefix) {
    std::copy(prefix.begin(), prefix.end(), prefix_.begin());
    prefix_size_ = prefix.size();
  }

  std::expected<std::size_t, std::string> read(std::span<std::uint8_t> out) override {
    if (ended_ || out.empty()) return 0;
    stream_.next_out = out.data();
    stream_.avail_out = out.size();
    while (stream_.avail_out > 0) {
      std::span<const std::uint8_t> bytes;
      // The prefix is used up before the first peek(), and each round counts its bytes against the
      // source they came from, so the reader never advances for prefix bytes.
      bool from_prefix = prefix_used_ < prefix_size_;
      if (from_prefix) {
        bytes = std::span(prefix_.data() + prefix_used_, prefix_size_ - prefix_used_);
      } else {
        auto peeked = input_->peek();
        if (!peeked) return std::unexpected(std::move(peeked.error()));
        bytes = *peeked;
      }
      stream_.next_in = bytes.data();
      stream_.avail_in = bytes.size();
      const std::size_t room = stream_.avail_out;
      // LZMA_FINISH tells liblzma that no more input follows. A concatenated xz stream reports its
      // end only then.
      const lzma_ret result = lzma_code(&stream_, bytes.empty() ? LZMA_FINISH : LZMA_RUN);
      const std::size_t used = bytes.size() - stream_.avail_in;
      if (from_prefix) {
        prefix_used_ += used;
      } else {
        input_->consume(used);
      }
      if (result == LZMA_STREAM_END) {
        ended_ = true;
        break;
      }
      if (result != LZMA_OK) return std::unexpected(lzma_error(method_, result));
      // liblzma answers a first call without progress with LZMA_OK, so the stall is detected here.
      // Output already made in this call is returned before the error is.
      if (bytes.empty() && stream_.avail_out == room) {
        if (stream_.avail_out == out.size()) return std::unexpected(lzma_error(method_, LZMA_BUF_ERROR));
        break;
      }
    }
    return out.size() - stream_.avail_out;
  }

 private:
  std::unique_ptr<RangeReader> input_;
  std::string_view method_;
  lzma_stream stream_ = LZMA_STREAM_INIT;
  std::array<std::uint8_t, 13> prefix_{};
  std::size_t prefix_size_ = 0;
  std::size_t prefix_used_ = 0;
  bool ended_ = false;
};

// Decodes zstd frames one after another until the input ends. The constructor cannot report a
// failed allocation, so zstd_decoder() asks ready() before handing the object out.
class ZstdDecoder final : public Decoder {
 public:
  explicit ZstdDecoder(std::unique_ptr<RangeReader> input) : input_(std::move(input)), stream_(ZSTD_createDStream()) {}
  ~ZstdDecoder() override { ZSTD_freeDStream(stream_); }

  bool ready() const { return stream_ != nullptr; }

  std::expected<std::size_t, std::string> read(std::span<std::uint8_t> out) override {
    if (out.empty()) return 0;
    ZSTD_outBuffer output{out.data(), out.size(), 0};
    while (output.pos < output.size) {
      auto bytes = input_->peek();
      if (!bytes) return std::unexpected(std::move(bytes.error()));
      if (bytes->empty()) {
        // An input that ends is a proper end only between frames; in_frame_ tells the two cases
        // apart.
        if (!in_frame_) break;  // every frame ended: the end
        // Flush what the last frame still holds.
        ZSTD_inBuffer none{nullptr, 0, 0};
        const std::size_t before = output.pos;
        const std::size_t hint = ZSTD_decompressStream(stream_, &output, &none);
        if (ZSTD_isError(hint)) return std::unexpected(std::string("zstd: ") + ZSTD_getErrorName(hint));
        // 0 means the frame is complete and fully flushed. The next round then leaves the loop
        // through the in_frame_ check.
        if (hint == 0) {
          in_frame_ = false;
          continue;
        }
        // There was room for output but none came, so the frame is waiting for input that does not
        // exist.
        if (output.pos == before) return std::unexpected(std::string("zstd: unexpected end of compressed data"));
        continue;
      }
      ZSTD_inBuffer input{bytes->data(), bytes->size(), 0};
      const std::size_t hint = ZSTD_decompressStream(stream_, &output, &input);
      input_->consume(input.pos);
      if (ZSTD_isError(hint)) return std::unexpected(std::string("zstd: ") + ZSTD_getErrorName(hint));
      // A nonzero result means the frame needs more input or still holds output. After 0, further
      // input starts a new frame.
      in_frame_ = hint != 0;
    }
    return output.pos;
  }

 private:
  std::unique_ptr<RangeReader> input_;
  ZSTD_DStream* stream_;
  // Starting with false would make an empty input read as a complete, empty entry.
  bool in_frame_ = true;  // a stream holds at least one frame
};

}  // namespace

std::expected<std::unique_ptr<Decoder>, std::string> bzip2_decoder(std::unique_ptr<RangeReader> input) {
  auto decoder = std::make_unique<Bzip2Decoder>(std::move(input));
  if (auto ok = decoder->init(); !ok) return std::unexpected(std::move(ok.error()));
  return decoder;
}

// Adapts ZIP's LZMA layout to liblzma's .lzma decoder. ZIP puts 9 bytes before the data: two for a
// version, two for the properties size, then five of properties. The .lzma format wants 13: the
// same five, then an 8-byte size. The 9 bytes are read here, so the decoder's input starts at the
// compressed data.
std::expected<std::unique_ptr<Decoder>, std::string> lzma_decoder(std::unique_ptr<RangeReader> input,
                                                                  std::uint64_t uncompressed_size, bool end_marker) {
  std::array<std::uint8_t, 9> header{};
  if (auto ok = input->read_exact(header); !ok) return std::unexpected("LZMA: " + ok.error());
  // Low byte first: the bytes 5, 0 give 5, the only size accepted, since exactly five bytes are
  // copied below.
  const unsigned properties_size = header[2] | header[3] << 8;
  if (properties_size != 5) return std::unexpected(std::string("LZMA: unsupported properties size"));
  // The .lzma header: the properties, then the size, or "unknown" when the
  // stream ends with its end marker.
  std::array<std::uint8_t, 13> prefix{};
  std::copy_n(header.begin() + 4, 5, prefix.begin());
  // A dictionary larger than the whole output is never needed; the
  // decoder allocates what the header names.
  std::uint32_t dictionary = prefix[1] | prefix[2] << 8 | prefix[3] << 16 | static_cast<std::uint32_t>(prefix[4]) << 24;
  // With 100 000 bytes of output, a 64 MiB dictionary shrinks to 100 000; with 10 bytes it becomes
  // 4096, the floor used here. The cast loses nothing, because the size is below a 32-bit value.
  if (uncompressed_size < dictionary) {
    dictionary = static_cast<std::uint32_t>(std::max<std::uint64_t>(uncompressed_size, 4096));
    // Written back low byte first: 100 000 (0x186A0) becomes A0 86 01 00. prefix[0], the other
    // LZMA parameters, stays as it was.
    for (int i = 0; i < 4; ++i) prefix[1 + i] = static_cast<std::uint8_t>(dictionary >> (8 * i));
  }
  const std::uint64_t size = end_marker ? UINT64_MAX : uncompressed_size;
  for (int i = 0; i < 8; ++i) prefix[5 + i] = static_cast<std::uint8_t>(size >> (8 * i));
  auto decoder = std::make_unique<LzmaDecoder>(std::move(input), "LZMA");
  // The decoder object already owns the stream, so on failure its destructor cleans up.
  if (const lzma_ret ret = lzma_alone_decoder(&decoder->stream(), lzma_memory_limit); ret != LZMA_OK) {
    return std::unexpected(lzma_error("LZMA", ret));
  }
  decoder->set_prefix(prefix);
  return decoder;
}

std::expected<std::unique_ptr<Decoder>, std::string> xz_decoder(std::unique_ptr<RangeReader> input) {
  auto decoder = std::make_unique<LzmaDecoder>(std::move(input), "xz");
  // LZMA_CONCATENATED accepts several .xz streams in a row as one entry. It depends on read()
  // passing LZMA_FINISH once the input is empty.
  if (const lzma_ret ret = lzma_stream_decoder(&decoder->stream(), lzma_memory_limit, LZMA_CONCATENATED);
      ret != LZMA_OK) {
    return std::unexpected(lzma_error("xz", ret));
  }
  return decoder;
}

std::expected<std::unique_ptr<Decoder>, std::string> zstd_decoder(std::unique_ptr<RangeReader> input) {
  auto decoder = std::make_unique<ZstdDecoder>(std::move(input));
  if (!decoder->ready()) return std::unexpected(std::string("zstd: out of memory"));
  return decoder;
}

}  // namespace tavro::zip
