// The decoders of the compression methods: each reads an entry's compressed
// bytes from its RangeReader and gives the decompressed bytes.
//
// Guaranteed: read() gives 0 only once the compressed stream has ended as
// its format says (a stream cut short is an error, never an end). Errors are
// one line, naming the method ("bzip2 data damaged").
// Thread rule: one decoder, one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>

#include "zip/range_reader.h"

namespace tavro::zip {

class Decoder {
 public:
  virtual ~Decoder() = default;
  virtual std::expected<std::size_t, std::string> read(std::span<std::uint8_t> out) = 0;
};

// The bytes as they are, `size` of them.
std::unique_ptr<Decoder> stored_decoder(std::unique_ptr<RangeReader> input);
// Raw deflate through zlib.
std::expected<std::unique_ptr<Decoder>, std::string> deflate_decoder(std::unique_ptr<RangeReader> input);
// Deflate64 through our own inflater.
std::unique_ptr<Decoder> deflate64_decoder(std::unique_ptr<RangeReader> input);
std::expected<std::unique_ptr<Decoder>, std::string> bzip2_decoder(std::unique_ptr<RangeReader> input);
// ZIP's LZMA: a 4-byte version and properties size, the 5 properties bytes,
// then the raw stream; `end_marker` is flag bit 1 (the stream ends with an
// end marker rather than after `uncompressed_size` bytes).
std::expected<std::unique_ptr<Decoder>, std::string> lzma_decoder(std::unique_ptr<RangeReader> input,
                                                                  std::uint64_t uncompressed_size, bool end_marker);
// A whole .xz stream (or several, one after the other).
std::expected<std::unique_ptr<Decoder>, std::string> xz_decoder(std::unique_ptr<RangeReader> input);
// Zstandard frames, one after the other.
std::expected<std::unique_ptr<Decoder>, std::string> zstd_decoder(std::unique_ptr<RangeReader> input);

// Memory that one LZMA or xz entry may ask for, mostly its dictionary:
// enough for every preset of xz and for 7-Zip up to a 1 GiB dictionary, and
// far below what would let a crafted header exhaust the machine.
inline constexpr std::uint64_t lzma_memory_limit = (std::uint64_t{1} << 30) + (std::uint64_t{64} << 20);

}  // namespace tavro::zip
