// Our own inflater for raw deflate streams and for deflate64, the variant
// with a 64 KiB window, 16 extra bits on length code 285 and distance codes
// 30 and 31 (no Debian library reads it). ZIP entries of method 8 go through
// zlib, which is faster; this inflater reads method 9, and method 8 in tests
// and the fuzzer, where zlib is the reference it must agree with.
//
// Guaranteed: a stream is accepted only when it is complete and every code,
// length and distance is valid (over-subscribed or incomplete Huffman codes,
// a missing end-of-block code, a stored length that disagrees with its
// complement and a distance before the start of the output are errors, as
// in zlib). Memory is fixed: one window ring and two tables.
// Thread rule: one inflater, one thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "zip/range_reader.h"

namespace tavro::zip {

class Inflater {
 public:
  enum class Variant { deflate, deflate64 };

  Inflater(Variant variant, std::unique_ptr<RangeReader> input);

  // The next decompressed bytes; 0 once the final block has ended and
  // everything before has been handed out.
  std::expected<std::size_t, std::string> read(std::span<std::uint8_t> out);

 private:
  // A Huffman code as one lookup table indexed by the next `bits` input
  // bits: each slot holds symbol << 4 | code length, 0 for no code.
  struct Table {
    std::vector<std::uint16_t> slots;
    unsigned bits = 0;
  };
  enum class State { block_header, stored, compressed, done };

  std::expected<void, std::string> decode_some();
  std::expected<void, std::string> start_block();
  std::expected<void, std::string> read_dynamic_tables();
  std::expected<void, std::string> continue_stored();
  std::expected<void, std::string> continue_compressed();
  std::expected<unsigned, std::string> decode_symbol(const Table& table);
  std::expected<void, std::string> build(Table& table, std::span<const std::uint8_t> lengths, bool is_distance);
  void copy_pending();

  // Bits, least significant first.
  std::expected<void, std::string> need(unsigned count);
  std::expected<std::uint32_t, std::string> take(unsigned count);

  std::size_t free_space() const { return ring_.size() - static_cast<std::size_t>(produced_ - delivered_); }
  void put(std::uint8_t byte) { ring_[static_cast<std::size_t>(produced_++) & ring_mask_] = byte; }

  Variant variant_;
  std::unique_ptr<RangeReader> input_;
  std::uint64_t bit_buffer_ = 0;
  unsigned bit_count_ = 0;
  unsigned padding_bits_ = 0;  // zero bits added past the end of the input

  std::vector<std::uint8_t> ring_;
  std::size_t ring_mask_;
  std::uint64_t produced_ = 0;
  std::uint64_t delivered_ = 0;

  State state_ = State::block_header;
  bool final_block_ = false;
  std::uint32_t stored_left_ = 0;
  std::uint32_t pending_length_ = 0;
  std::uint32_t pending_distance_ = 0;
  Table literal_lengths_;
  Table distances_;
};

}  // namespace tavro::zip
