/*
 * Decodes deflate and deflate64 on demand: read() copies bytes out of a ring and, when none wait,
 * calls decode_some(), which steps a state machine through block headers, stored bytes and
 * Huffman-coded data. Input goes through a 64-bit bit buffer, except that stored bytes are copied
 * directly once that buffer is drained. The ring serves as output queue and as the history matches
 * copy from; the running totals produced_ and delivered_, masked, are the positions in it. A step
 * that finds the ring full returns with its progress in members, so the next call resumes there.
 */
#include "zip/inflate.h"

#include <algorithm>
#include <cstring>

namespace tavro::zip {
namespace {

// Must stay a power of two, because positions are wrapped with & (ring_size - 1), and must hold at
// least the 65536 bytes a deflate64 distance can reach back.
constexpr std::size_t ring_size = 1 << 18;  // four deflate64 windows

// Indexed by symbol - 257: a match length is the base plus the value of the extra bits. Symbol 265
// has index 8, base 11 and one extra bit, so it means 11 or 12. The last entry is for plain
// deflate; continue_compressed() replaces it for deflate64.
constexpr std::uint16_t length_base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t length_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Used like the length tables, indexed by the distance symbol itself. Symbol 4 has base 5 and one
// extra bit, so it means 5 or 6. Symbol 31 reaches 49153 + 16383 = 65536, the whole deflate64
// window.
constexpr std::uint32_t distance_base[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                             49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                             2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::uint8_t distance_extra[32] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,  6,
                                             7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
// The order in which a dynamic block sends the lengths of its code-length code. A block may stop
// early, after four entries at the least, and the symbols not reached keep length 0.
constexpr std::uint8_t code_length_order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

std::unexpected<std::string> damaged(const char* what) { return std::unexpected(std::string(what)); }

// Huffman codes arrive most significant bit first, but the bit buffer is read from its low end, so
// a lookup index holds the code reversed. The 3-bit code 110 (6) becomes 011 (3).
unsigned reverse_bits(unsigned code, unsigned length) {
  unsigned out = 0;
  for (unsigned i = 0; i < length; ++i) {
    out = (out << 1) | (code & 1);
    code >>= 1;
  }
  return out;
}

}  // namespace

Inflater::Inflater(Variant variant, std::unique_ptr<RangeReader> input)
    : variant_(variant), input_(std::move(input)), ring_(ring_size), ring_mask_(ring_size - 1) {}

// Tops up the bit buffer to at least `count` bits, placing new bytes above the ones already held.
// It also succeeds at the end of the input, so a caller must compare what it uses with bit_count_
// - padding_bits_.
std::expected<void, std::string> Inflater::need(unsigned count) {
  while (bit_count_ < count) {
    auto bytes = input_->peek();
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    // decode_symbol() asks for the full table width even when the last code is shorter. With a
    // 9-bit table and 7 real bits left, one zero byte gives 15 bits, 8 of them padding, and a
    // 7-bit end-of-block code still decodes.
    if (bytes->empty()) {
      // Past the end: zeros, counted, so that using them is an error.
      bit_count_ += 8;
      padding_bits_ += 8;
      continue;
    }
    std::size_t used = 0;
    // A whole byte fits only while at most 56 of the 64 bits are taken. The loop reads past what
    // was asked for, so the buffer can hold bytes that belong to a following stored block;
    // continue_stored() relies on finding them there.
    while (bit_count_ <= 56 && used < bytes->size()) {
      bit_buffer_ |= static_cast<std::uint64_t>((*bytes)[used++]) << bit_count_;
      bit_count_ += 8;
    }
    input_->consume(used);
  }
  return {};
}

// Removes `count` bits and returns them as a number, first bit lowest. A count of 0 returns before
// the input is touched, which suits symbols without extra bits.
std::expected<std::uint32_t, std::string> Inflater::take(unsigned count) {
  if (count == 0) return 0u;
  if (auto ok = need(count); !ok) return std::unexpected(std::move(ok.error()));
  // Only real bits may be used up, which also keeps padding_bits_ from exceeding bit_count_, so
  // this unsigned subtraction cannot wrap.
  if (count > bit_count_ - padding_bits_) return damaged("unexpected end of compressed data");
  const auto value = static_cast<std::uint32_t>(bit_buffer_ & ((std::uint64_t{1} << count) - 1));
  bit_buffer_ >>= count;
  bit_count_ -= count;
  return value;
}

// Looks up the next table.bits bits in one step, then drops only as many as the found code is
// long. A slot for symbol 256 with a 7-bit code is 0x1007: the symbol above, the length in the low
// four bits.
std::expected<unsigned, std::string> Inflater::decode_symbol(const Table& table) {
  if (auto ok = need(table.bits); !ok) return std::unexpected(std::move(ok.error()));
  const std::uint16_t slot = table.slots[bit_buffer_ & ((1u << table.bits) - 1)];
  const unsigned length = slot & 15;
  if (length == 0) return damaged("invalid Huffman code");
  if (length > bit_count_ - padding_bits_) return damaged("unexpected end of compressed data");
  bit_buffer_ >>= length;
  bit_count_ -= length;
  return static_cast<unsigned>(slot >> 4);
}

// Builds the lookup table of a canonical code from its code lengths alone: count the codes of each
// length, check that they fit, derive the first code of each length, then hand out codes in symbol
// order. Lengths must be at most 15, the size of the count array and of a slot's length field. The
// table is changed only after the checks pass.
std::expected<void, std::string> Inflater::build(Table& table, std::span<const std::uint8_t> lengths,
                                                 bool is_distance) {
  unsigned count[16] = {};
  unsigned longest = 0;
  for (const std::uint8_t length : lengths) {
    ++count[length];
    longest = std::max<unsigned>(longest, length);
  }
  // Symbols of length 0 have no code, and the loop that derives the first codes reads count[0], so
  // it must not count them.
  count[0] = 0;
  // Kraft sum: more codes than the lengths allow is an error; fewer only
  // where zlib allows it, for a single code of one bit (or, for distances,
  // no code at all).
  int left = 1;
  // `left` is the number of codes still free at this length; each further bit doubles it. Lengths
  // 1, 2, 2 give 2 - 1 = 1, then 2 - 2 = 0, a complete code. Three codes of one bit give 2 - 3 =
  // -1.
  for (unsigned bits = 1; bits <= 15; ++bits) {
    left = left * 2 - static_cast<int>(count[bits]);
    if (left < 0) return damaged(is_distance ? "over-subscribed distance code" : "over-subscribed literal/length code");
  }
  // In the two permitted incomplete cases the unused slots stay 0, so decode_symbol() refuses them
  // when they turn up. A block of literals alone can thus come without a distance code.
  if (left > 0 && longest != 1 && !(is_distance && longest == 0)) {
    return damaged(is_distance ? "incomplete distance code" : "incomplete literal/length code");
  }
  // At least one bit, so an empty distance code still gets a table of two zero slots to look up.
  table.bits = std::max(longest, 1u);
  table.slots.assign(std::size_t{1} << table.bits, 0);
  unsigned next_code[16] = {};
  unsigned code = 0;
  // The first code of a length follows the last shorter one, shifted left. For lengths 1, 2, 2 it
  // is 0 for one bit and (0 + 1) << 1 = 2 for two bits, giving the codes 0, 10 and 11.
  for (unsigned bits = 1; bits <= 15; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next_code[bits] = code;
  }
  const std::size_t size = table.slots.size();
  for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
    const unsigned length = lengths[symbol];
    if (length == 0) continue;
    const unsigned reversed = reverse_bits(next_code[length]++, length);
    const auto slot = static_cast<std::uint16_t>(symbol << 4 | length);
    // A code shorter than the index goes into each slot whose low bits match it, whatever the bits
    // above. In a 3-bit table the code 10, reversed to 01, fills slots 1 and 5.
    for (std::size_t i = reversed; i < size; i += std::size_t{1} << length) table.slots[i] = slot;
  }
  return {};
}

// Reads a block's 3-bit header, the final flag in the lowest bit and the type above it, and
// prepares the state for its data. Header 5 (binary 101) is a final block of type 2, with dynamic
// tables.
std::expected<void, std::string> Inflater::start_block() {
  auto header = take(3);
  if (!header) return std::unexpected(std::move(header.error()));
  final_block_ = (*header & 1) != 0;
  switch (*header >> 1) {
    case 0: {
      // Stored: from the next byte boundary, the length and its complement.
      const unsigned drop = bit_count_ % 8;
      bit_buffer_ >>= drop;
      bit_count_ -= drop;
      auto length = take(16);
      if (!length) return std::unexpected(std::move(length.error()));
      auto complement = take(16);
      if (!complement) return std::unexpected(std::move(complement.error()));
      // A length of 5 must come with 0xFFFA. A length of 0 is valid; continue_stored() then just
      // moves on to the next state.
      if ((*length ^ 0xFFFF) != *complement) return damaged("invalid stored block lengths");
      stored_left_ = *length;
      state_ = State::stored;
      return {};
    }
    case 1: {
      // Symbols 286 and 287, and distances 30 and 31 in plain deflate, take part here because the
      // code is complete only with them. continue_compressed() refuses them when they are used.
      std::uint8_t lengths[288];
      std::fill_n(lengths, 144, 8);
      std::fill_n(lengths + 144, 112, 9);
      std::fill_n(lengths + 256, 24, 7);
      std::fill_n(lengths + 280, 8, 8);
      if (auto ok = build(literal_lengths_, lengths, false); !ok) return ok;
      std::uint8_t distance_lengths[32];
      std::fill_n(distance_lengths, 32, 5);
      if (auto ok = build(distances_, distance_lengths, true); !ok) return ok;
      state_ = State::compressed;
      return {};
    }
    case 2:
      if (auto ok = read_dynamic_tables(); !ok) return ok;
      state_ = State::compressed;
      return {};
    default:
      return damaged("invalid block type");
  }
}

// Reads the tables of a dynamic block in two stages: first a small code for code lengths, then,
// coded with it, the lengths of the literal/length and distance codes as one sequence.
std::expected<void, std::string> Inflater::read_dynamic_tables() {
  // Three counts in one go: 5 + 5 + 4 bits, each stored less its minimum of 257, 1 and 4.
  auto counts = take(14);
  if (!counts) return std::unexpected(std::move(counts.error()));
  const unsigned literal_count = (*counts & 31) + 257;
  const unsigned distance_count = ((*counts >> 5) & 31) + 1;
  const unsigned code_length_count = ((*counts >> 10) & 15) + 4;
  const unsigned distance_limit = variant_ == Variant::deflate64 ? 32 : 30;
  if (literal_count > 286 || distance_count > distance_limit) {
    return damaged("too many length or distance symbols");
  }
  std::uint8_t code_lengths[19] = {};
  for (unsigned i = 0; i < code_length_count; ++i) {
    auto length = take(3);
    if (!length) return std::unexpected(std::move(length.error()));
    code_lengths[code_length_order[i]] = static_cast<std::uint8_t>(*length);
  }
  Table code_length_table;
  {
    // The code-length code must be complete (zlib's rule for it).
    unsigned count[8] = {};
    // Checked apart from build(), which would let a single one-bit code pass. Lengths come from 3
    // bits, so 7 is the largest index.
    for (const std::uint8_t length : code_lengths) ++count[length];
    int left = 1;
    for (unsigned bits = 1; bits <= 7; ++bits) {
      left = left * 2 - static_cast<int>(count[bits]);
      if (left < 0) return damaged("invalid code lengths set");
    }
    if (left > 0) return damaged("invalid code lengths set");
    if (auto ok = build(code_length_table, code_lengths, false); !ok) return damaged("invalid code lengths set");
  }
  // Large enough for the limits checked above, at most 286 literal/length and 32 distance symbols.
  std::uint8_t lengths[286 + 32] = {};
  const unsigned total = literal_count + distance_count;
  unsigned filled = 0;
  // Symbols below 16 are lengths themselves, 16 repeats the previous length 3 to 6 times, 17
  // writes 3 to 10 zeros and 18 writes 11 to 138. A repeat may run from the literal lengths into
  // the distance lengths, so the two are split only afterwards.
  while (filled < total) {
    auto symbol = decode_symbol(code_length_table);
    if (!symbol) return std::unexpected(std::move(symbol.error()));
    if (*symbol < 16) {
      lengths[filled++] = static_cast<std::uint8_t>(*symbol);
      continue;
    }
    std::uint8_t value = 0;
    unsigned repeat = 0;
    if (*symbol == 16) {
      if (filled == 0) return damaged("invalid bit length repeat");
      value = lengths[filled - 1];
      auto extra = take(2);
      if (!extra) return std::unexpected(std::move(extra.error()));
      repeat = 3 + *extra;
    } else if (*symbol == 17) {
      auto extra = take(3);
      if (!extra) return std::unexpected(std::move(extra.error()));
      repeat = 3 + *extra;
    } else {
      auto extra = take(7);
      if (!extra) return std::unexpected(std::move(extra.error()));
      repeat = 11 + *extra;
    }
    // A repeat must end within the announced total: with 258 lengths and 250 filled, even the
    // shortest run of symbol 18 (11) is refused. This also bounds the write into `lengths`.
    if (filled + repeat > total) return damaged("invalid bit length repeat");
    std::fill_n(lengths + filled, repeat, value);
    filled += repeat;
  }
  // Without a code for 256 the block could never end. literal_count is at least 257, so this entry
  // belongs to the literal part.
  if (lengths[256] == 0) return damaged("invalid code -- missing end-of-block");
  if (auto ok = build(literal_lengths_, std::span(lengths, literal_count), false); !ok) return ok;
  if (auto ok = build(distances_, std::span(lengths + literal_count, distance_count), true); !ok) return ok;
  return {};
}

// Moves stored bytes to the ring in two phases, the bit buffer and then the input. It returns
// early when the ring is full; stored_left_ keeps the rest for the next call.
std::expected<void, std::string> Inflater::continue_stored() {
  // Whole bytes still in the bit buffer come first.
  while (stored_left_ > 0 && free_space() > 0 && bit_count_ - padding_bits_ >= 8) {
    put(static_cast<std::uint8_t>(bit_buffer_ & 0xFF));
    bit_buffer_ >>= 8;
    bit_count_ -= 8;
    --stored_left_;
  }
  while (stored_left_ > 0 && free_space() > 0) {
    if (bit_count_ > padding_bits_) return damaged("unexpected end of compressed data");
    auto bytes = input_->peek();
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    if (bytes->empty()) return damaged("unexpected end of compressed data");
    const std::size_t at = static_cast<std::size_t>(produced_) & ring_mask_;
    // The smallest of what the reader offers, what the block still has, what the ring can take and
    // what lies before the ring's end, so one memcpy never wraps.
    const std::size_t n = std::min({bytes->size(), static_cast<std::size_t>(stored_left_), free_space(),
                                    ring_.size() - at});
    std::memcpy(ring_.data() + at, bytes->data(), n);
    produced_ += n;
    stored_left_ -= static_cast<std::uint32_t>(n);
    input_->consume(n);
  }
  if (stored_left_ == 0) state_ = final_block_ ? State::done : State::block_header;
  return {};
}

// Copies as much of the current match as the ring has room for and leaves the rest pending. The
// source is worked out from produced_, so a match cut short continues at the right place.
void Inflater::copy_pending() {
  const std::size_t n = std::min<std::size_t>(pending_length_, free_space());
  std::size_t from = static_cast<std::size_t>(produced_ - pending_distance_) & ring_mask_;
  std::size_t to = static_cast<std::size_t>(produced_) & ring_mask_;
  // memcpy needs ranges that neither overlap nor wrap; a distance of at least n keeps the source
  // clear of the destination.
  if (pending_distance_ >= n && from + n <= ring_.size() && to + n <= ring_.size()) {
    std::memcpy(ring_.data() + to, ring_.data() + from, n);
  } else {
    // Byte by byte, so that a match longer than its distance reads what it has just written: after
    // "a", distance 1 and length 3 add "aaa".
    for (std::size_t i = 0; i < n; ++i) {
      ring_[to] = ring_[from];
      to = (to + 1) & ring_mask_;
      from = (from + 1) & ring_mask_;
    }
  }
  produced_ += n;
  pending_length_ -= static_cast<std::uint32_t>(n);
}

// Decodes symbols until the ring is full or the block ends. A match is only recorded when its
// symbols are read; the next round copies it, before any new symbol is decoded.
std::expected<void, std::string> Inflater::continue_compressed() {
  const std::uint64_t window = variant_ == Variant::deflate64 ? 65536 : 32768;
  while (free_space() > 0) {
    if (pending_length_ > 0) {
      copy_pending();
      continue;
    }
    auto symbol = decode_symbol(literal_lengths_);
    if (!symbol) return std::unexpected(std::move(symbol.error()));
    if (*symbol < 256) {
      put(static_cast<std::uint8_t>(*symbol));
      continue;
    }
    if (*symbol == 256) {
      state_ = final_block_ ? State::done : State::block_header;
      return {};
    }
    const unsigned index = *symbol - 257;
    if (index >= 29) return damaged("invalid literal/length code");
    unsigned extra_bits = length_extra[index];
    std::uint32_t length = length_base[index];
    // Symbol 285 means exactly 258 in plain deflate, but 3 plus a 16-bit value in deflate64, thus
    // 3 to 65538.
    if (index == 28 && variant_ == Variant::deflate64) {
      extra_bits = 16;
      length = 3;
    }
    auto extra = take(extra_bits);
    if (!extra) return std::unexpected(std::move(extra.error()));
    length += *extra;
    auto distance_symbol = decode_symbol(distances_);
    if (!distance_symbol) return std::unexpected(std::move(distance_symbol.error()));
    if (*distance_symbol >= (variant_ == Variant::deflate64 ? 32u : 30u)) return damaged("invalid distance code");
    auto distance_extra_value = take(distance_extra[*distance_symbol]);
    if (!distance_extra_value) return std::unexpected(std::move(distance_extra_value.error()));
    const std::uint32_t distance = distance_base[*distance_symbol] + *distance_extra_value;
    // produced_ counts from the start of the output, across blocks, so a match may reach into
    // earlier blocks but not before the first byte.
    if (distance > produced_ || distance > window) return damaged("invalid distance too far back");
    pending_length_ = length;
    pending_distance_ = distance;
  }
  return {};
}

// Runs one step after another until output waits in quantity or the stream ends. A step may
// produce nothing, as a block header does, so the loop goes on. An error moves to State::done, and
// no further step runs.
std::expected<void, std::string> Inflater::decode_some() {
  while (free_space() > 0 && state_ != State::done) {
    std::expected<void, std::string> step;
    switch (state_) {
      case State::block_header: step = start_block(); break;
      case State::stored: step = continue_stored(); break;
      case State::compressed: step = continue_compressed(); break;
      case State::done: break;
    }
    if (!step) {
      state_ = State::done;
      return step;
    }
    // Hand out what a long block made before decoding further.
    if (produced_ - delivered_ >= ring_.size() / 2) break;
  }
  return {};
}

// Fills `out` completely unless the stream ends first, so a short count means the end. Decoding
// happens only when the ring has nothing left to deliver. An empty `out` also returns 0.
std::expected<std::size_t, std::string> Inflater::read(std::span<std::uint8_t> out) {
  std::size_t written = 0;
  while (written < out.size()) {
    if (produced_ == delivered_) {
      if (state_ == State::done) break;
      if (auto ok = decode_some(); !ok) return std::unexpected(std::move(ok.error()));
      continue;
    }
    const std::size_t at = static_cast<std::size_t>(delivered_) & ring_mask_;
    // Stops at the ring's end; waiting bytes that wrap are copied in a second round.
    const std::size_t n = std::min({out.size() - written, static_cast<std::size_t>(produced_ - delivered_),
                                    ring_.size() - at});
    std::memcpy(out.data() + written, ring_.data() + at, n);
    delivered_ += n;
    written += n;
  }
  return written;
}

}  // namespace tavro::zip
