/*
 * Tracks an absolute source offset, position_, that moves forward to end_, and a buffer holding
 * the buffer_fill_ source bytes from buffer_start_ on. The reading methods compare position_ with
 * that window, so consume and skip merely advance the offset and the next peek notices when the
 * buffer no longer covers it. Small reads are copied out through peek, large ones bypass the
 * buffer.
 */
#include "zip/range_reader.h"

#include <algorithm>
#include <cstring>

namespace tavro::zip {

RangeReader::RangeReader(std::shared_ptr<const ByteSource> source, std::uint64_t begin, std::uint64_t end,
                         std::size_t buffer_size)
    : source_(std::move(source)), position_(begin), end_(std::max(begin, end)) {
  // The buffer is never larger than the range: a 100-byte entry gets 100 bytes, not the default
  // 256 KiB.
  buffer_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(buffer_size, end_ - begin)));
}

std::expected<std::span<const std::uint8_t>, std::string> RangeReader::peek() {
  if (position_ >= end_) return std::span<const std::uint8_t>{};
  if (position_ < buffer_start_ || position_ >= buffer_start_ + buffer_fill_) {
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), end_ - position_));
    auto got = source_->read_at(position_, std::span(buffer_.data(), wanted));
    if (!got) return std::unexpected(std::move(got.error()));
    // Nothing read before end_ has to be an error, because callers take an empty span as the end
    // of the range.
    if (*got == 0) return std::unexpected(std::string("unexpected end of archive"));
    buffer_start_ = position_;
    buffer_fill_ = *got;
  }
  const auto at = static_cast<std::size_t>(position_ - buffer_start_);
  return std::span<const std::uint8_t>(buffer_.data() + at, buffer_fill_ - at);
}

std::expected<void, std::string> RangeReader::read_exact(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    auto got = read_some(out.subspan(done));
    if (!got) return std::unexpected(std::move(got.error()));
    if (*got == 0) return std::unexpected(std::string("unexpected end of archive"));
    done += *got;
  }
  return {};
}

std::expected<std::size_t, std::string> RangeReader::read_some(std::span<std::uint8_t> out) {
  if (out.empty() || position_ >= end_) return 0;
  const bool buffered = position_ >= buffer_start_ && position_ < buffer_start_ + buffer_fill_;
  // Bytes still in the buffer are served first, even when that gives fewer than out.size().
  if (!buffered && out.size() >= buffer_.size()) {
    // A large read goes straight into the caller's memory.
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), end_ - position_));
    auto got = source_->read_at(position_, out.first(wanted));
    if (!got) return std::unexpected(std::move(got.error()));
    if (*got == 0) return std::unexpected(std::string("unexpected end of archive"));
    position_ += *got;
    return *got;
  }
  auto bytes = peek();
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  const std::size_t n = std::min(out.size(), bytes->size());
  std::memcpy(out.data(), bytes->data(), n);
  consume(n);
  return n;
}

std::expected<void, std::string> RangeReader::skip(std::uint64_t count) {
  // Comparing with what remains, instead of adding first, keeps position_ from wrapping or passing
  // end_.
  if (count > remaining()) return std::unexpected(std::string("unexpected end of archive"));
  position_ += count;
  return {};
}

}  // namespace tavro::zip
