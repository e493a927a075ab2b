// Stored, deflate (zlib) and deflate64 (our inflater).
#include <zlib.h>

#include <climits>

#include "zip/decoders.h"
#include "zip/inflate.h"

namespace tavro::zip {
namespace {

// Has no format of its own to check: the byte count, the end and the errors are those of the
// RangeReader.
class StoredDecoder final : public Decoder {
 public:
  explicit StoredDecoder(std::unique_ptr<RangeReader> input) : input_(std::move(input)) {}
  std::expected<std::size_t, std::string> read(std::span<std::uint8_t> out) override { return input_->read_some(out); }

 private:
  std::unique_ptr<RangeReader> input_;
};

class ZlibDecoder final : public Decoder {
 public:
  explicit ZlibDecoder(std::unique_ptr<RangeReader> input) : input_(std::move(input)) {}
  ~ZlibDecoder() override {
    // inflateEnd may run only on a stream that inflateInit2 has set up, so a decoder whose init
    // failed skips it.
    if (ready_) inflateEnd(&stream_);
  }

  std::expected<void, std::string> init() {
    // Negative window bits select raw deflate, without the zlib header and checksum, which is how
    // ZIP stores it.
    if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) return std::unexpected(std::string("deflate: out of memory"));
    ready_ = true;
    return {};
  }

  std::expected<std::size_t, std::string> read(std::span<std::uint8_t> out) override {
    // An empty buffer also gives 0, so 0 means the end only when there was room for output.
    if (ended_ || out.empty()) return 0;
    // zlib counts in uInt, so a larger buffer is filled only in part and the caller reads again
    // for the rest.
    const std::size_t limit = std::min<std::size_t>(out.size(), UINT_MAX);
    stream_.next_out = out.data();
    stream_.avail_out = static_cast<uInt>(limit);
    while (stream_.avail_out > 0) {
      auto bytes = input_->peek();
      if (!bytes) return std::unexpected(std::move(bytes.error()));
      // zlib declares next_in without const but does not write through it.
      stream_.next_in = const_cast<Bytef*>(bytes->data());
      stream_.avail_in = static_cast<uInt>(std::min<std::size_t>(bytes->size(), UINT_MAX));
      const uInt offered = stream_.avail_in;
      // Without input left, what zlib still holds is all there is.
      const int result = inflate(&stream_, offered == 0 ? Z_SYNC_FLUSH : Z_NO_FLUSH);
      // Only what zlib used is consumed; the rest is peeked again on the next turn. With 4096
      // offered and 96 left over, 4000 are consumed. Doing this before looking at the result
      // leaves the reader just past the deflate data when the stream ends.
      input_->consume(offered - stream_.avail_in);
      if (result == Z_STREAM_END) {
        ended_ = true;
        break;
      }
      if (result == Z_DATA_ERROR || result == Z_NEED_DICT) {
        return std::unexpected(std::string("deflate: ") + (stream_.msg ? stream_.msg : "data damaged"));
      }
      if (result == Z_MEM_ERROR) return std::unexpected(std::string("deflate: out of memory"));
      // The input ran out before the end of the stream. Output already made in this call is
      // returned first, and the next call, which can make none, reports the error. A cut stream
      // that still yields 100 bytes gives 100, then the error.
      if (offered == 0) {
        if (stream_.avail_out == limit) {
          return std::unexpected(std::string("deflate: unexpected end of compressed data"));
        }
        break;
      }
    }
    return limit - stream_.avail_out;
  }

 private:
  std::unique_ptr<RangeReader> input_;
  z_stream stream_{};
  bool ready_ = false;
  bool ended_ = false;
};

class Deflate64Decoder final : public Decoder {
 public:
  explicit Deflate64Decoder(std::unique_ptr<RangeReader> input)
      : inflater_(Inflater::Variant::deflate64, std::move(input)) {}
  std::expected<std::size_t, std::string> read(std::span<std::uint8_t> out) override {
    auto got = inflater_.read(out);
    // The inflater's text does not name the method, so the prefix is added here.
    if (!got) return std::unexpected("deflate64: " + got.error());
    return got;
  }

 private:
  Inflater inflater_;
};

}  // namespace

std::unique_ptr<Decoder> stored_decoder(std::unique_ptr<RangeReader> input) {
  return std::make_unique<StoredDecoder>(std::move(input));
}

std::expected<std::unique_ptr<Decoder>, std::string> deflate_decoder(std::unique_ptr<RangeReader> input) {
  auto decoder = std::make_unique<ZlibDecoder>(std::move(input));
  // Runs only once the decoder is at its final address, because zlib's internal state points back
  // to the z_stream, which must not move after initialisation.
  if (auto ok = decoder->init(); !ok) return std::unexpected(std::move(ok.error()));
  return decoder;
}

std::unique_ptr<Decoder> deflate64_decoder(std::unique_ptr<RangeReader> input) {
  return std::make_unique<Deflate64Decoder>(std::move(input));
}

}  // namespace tavro::zip
