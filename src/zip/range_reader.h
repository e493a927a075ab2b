// Buffered front-to-back reading of one byte range of a ByteSource: an
// entry's compressed data, or the central directory.
//
// Thread rule: one reader, one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "zip/byte_source.h"

namespace tavro::zip {

class RangeReader {
 public:
  static constexpr std::size_t default_buffer = 256 * 1024;

  // [begin, end) of `source`; the caller has checked end <= source->size().
  RangeReader(std::shared_ptr<const ByteSource> source, std::uint64_t begin, std::uint64_t end,
              std::size_t buffer_size = default_buffer);

  // The next unread bytes, at least one, or an empty span at the end of the
  // range. They stay valid until the next call of peek, consume or read.
  std::expected<std::span<const std::uint8_t>, std::string> peek();
  // Marks `count` bytes of the last peek as read.
  void consume(std::size_t count) { position_ += count; }
  // Fills `out` completely, or fails with "unexpected end of archive".
  std::expected<void, std::string> read_exact(std::span<std::uint8_t> out);
  // Up to out.size() bytes into `out`, without the buffer when it is empty;
  // 0 at the end of the range.
  std::expected<std::size_t, std::string> read_some(std::span<std::uint8_t> out);
  std::expected<void, std::string> skip(std::uint64_t count);

  std::uint64_t remaining() const { return end_ - position_; }

 private:
  std::shared_ptr<const ByteSource> source_;
  std::uint64_t position_;
  std::uint64_t end_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t buffer_start_ = 0;  // source offset of buffer_[0]
  std::size_t buffer_fill_ = 0;
};

}  // namespace tavro::zip
