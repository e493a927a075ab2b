// Our inflater: against zlib on the streams zlib writes, and on deflate64
// streams written bit by bit here, with the codes only deflate64 has.
#include "zip/inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "zip/testing/zip_builder.h"

namespace tavro::zip {
namespace {

// The range covers the whole string, so the reader ends exactly where the stream does, which the
// test with cut streams depends on.
std::unique_ptr<RangeReader> reader_of(const std::string& bytes) {
  auto source = std::make_shared<MemorySource>(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  const std::uint64_t size = source->size();
  return std::make_unique<RangeReader>(source, 0, size);
}

// Reads until a call returns 0 and gives back the whole output, or the error alone. `buffer` must
// not be 0, because an empty read returns 0 at once and would look like the end.
std::expected<std::string, std::string> inflate_all(Inflater::Variant variant, const std::string& stream,
                                                    std::size_t buffer = 65536) {
  Inflater inflater(variant, reader_of(stream));
  std::string out;
  std::vector<std::uint8_t> chunk(buffer);
  for (;;) {
    auto got = inflater.read(chunk);
    if (!got) return std::unexpected(got.error());
    if (*got == 0) return out;
    out.append(reinterpret_cast<const char*>(chunk.data()), *got);
  }
}

// The fixed seed yields the same bytes on each run. Stretches of random bytes, of four letters and
// of a repeated word mix data that hardly compresses with short and long matches. At 700 000 bytes
// or more, the output wraps the 262 144-byte ring more than once.
std::string mixed_data() {
  std::mt19937 rng(3);
  std::string data;
  while (data.size() < 700'000) {
    const unsigned kind = rng() % 3;
    const std::size_t n = 1 + rng() % 5000;
    for (std::size_t i = 0; i < n; ++i) {
      data += kind == 0 ? static_cast<char>(rng()) : kind == 1 ? 'a' + static_cast<char>(rng() % 4) : "weights"[i % 7];
    }
  }
  return data;
}

struct ZlibCase {
  const char* name;
  int level;
  int strategy;
};

class AgainstZlib : public testing::TestWithParam<ZlibCase> {};

TEST_P(AgainstZlib, DecodesWhatZlibEncodes) {
  const std::string data = mixed_data();
  const std::string stream = zip_testing::raw_deflate(data, GetParam().level, GetParam().strategy);
  // The three sizes exercise read() differently: 1 gives the smallest steps, 777 does not divide
  // the ring size, so copies get split at the ring's end, and 1 MiB takes the whole output in one
  // call.
  for (const std::size_t buffer : {std::size_t{1}, std::size_t{777}, std::size_t{1} << 20}) {
    if (buffer == 1) {
      // Byte by byte only over the first part: it is slow.
      auto partial = inflate_all(Inflater::Variant::deflate, zip_testing::raw_deflate(data.substr(0, 20000), GetParam().level,
                                                                          GetParam().strategy), 1);
      ASSERT_TRUE(partial.has_value()) << partial.error();
      EXPECT_TRUE(*partial == data.substr(0, 20000));
      continue;
    }
    auto out = inflate_all(Inflater::Variant::deflate, stream, buffer);
    ASSERT_TRUE(out.has_value()) << out.error();
    // Comparing inside EXPECT_TRUE keeps a failure from printing both long strings; the sizes are
    // reported instead.
    EXPECT_TRUE(*out == data) << "output differs, " << out->size() << " of " << data.size() << " bytes";
  }
}

// Chosen to reach each block type: level 0 makes zlib write stored blocks, Z_FIXED rules out
// dynamic tables, Z_RLE limits matches to distance 1, which overlap themselves, and Z_HUFFMAN_ONLY
// writes no matches.
INSTANTIATE_TEST_SUITE_P(Levels, AgainstZlib,
                         testing::Values(ZlibCase{"stored", 0, Z_DEFAULT_STRATEGY}, ZlibCase{"fast", 1, Z_DEFAULT_STRATEGY},
                                         ZlibCase{"best", 9, Z_DEFAULT_STRATEGY}, ZlibCase{"fixed", 6, Z_FIXED},
                                         ZlibCase{"runs", 6, Z_RLE}, ZlibCase{"huffman_only", 6, Z_HUFFMAN_ONLY}),
                         [](const testing::TestParamInfo<ZlibCase>& info) { return std::string(info.param.name); });

TEST(Inflater, EveryCutOfAStreamIsAnErrorNotAnEnd) {
  const std::string data = mixed_data().substr(0, 30000);
  const std::string stream = zip_testing::raw_deflate(data, 6, Z_DEFAULT_STRATEGY);
  // Tries lengths 0 to 8 one by one, then with growing gaps (10, 12, 14, 16, 19), which keeps the
  // number of runs small. The full length is never reached, so each run must fail, the empty
  // stream included.
  for (std::size_t keep = 0; keep < stream.size(); keep += 1 + keep / 8) {
    auto out = inflate_all(Inflater::Variant::deflate, stream.substr(0, keep));
    EXPECT_FALSE(out.has_value()) << "a stream cut to " << keep << " bytes read as complete";
  }
}

// Writes a fixed-Huffman block bit by bit.
class FixedBlockWriter {
 public:
  FixedBlockWriter() { bits(1, 1), bits(1, 1), bits(0, 1); }  // final, type 01
  // The fixed code gives bytes below 144 eight bits from 0x30 up, and the others nine bits from
  // 0x190 up. 'a' (97) becomes 0x91.
  void literal(unsigned byte) { code(byte < 144 ? 0x30 + byte : 0x190 + byte - 144, byte < 144 ? 8 : 9); }
  // A length symbol with its extra bits, then a distance symbol with its.
  void match(unsigned length_symbol, unsigned length_extra, unsigned extra_bits, unsigned distance_symbol,
             unsigned distance_extra, unsigned distance_bits) {
    // Symbols 256 to 279 have 7-bit codes from 0, those from 280 on 8-bit codes from 0xC0: 285
    // becomes 0xC5. The caller must pass the number of extra bits that belongs to each symbol, as
    // nothing here checks it.
    if (length_symbol < 280) {
      code(length_symbol - 256, 7);
    } else {
      code(0xC0 + length_symbol - 280, 8);
    }
    bits(length_extra, extra_bits);
    code(distance_symbol, 5);
    bits(distance_extra, distance_bits);
  }
  std::string finish() {
    code(0, 7);  // end of block
    // Writes the last, partly filled byte; its unused high bits are 0.
    if (count_ > 0) out_ += static_cast<char>(buffer_);
    return out_;
  }

 private:
  // Extra bits and header fields go least significant bit first, the opposite of code().
  void bits(unsigned value, unsigned n) {
    for (unsigned i = 0; i < n; ++i) push((value >> i) & 1);
  }
  // Huffman codes go most significant bit first.
  void code(unsigned value, unsigned n) {
    for (unsigned i = n; i-- > 0;) push((value >> i) & 1);
  }
  void push(unsigned bit) {
    // Each byte fills from its lowest bit, the order in which the inflater takes bits out.
    buffer_ |= bit << count_;
    if (++count_ == 8) {
      out_ += static_cast<char>(buffer_);
      buffer_ = 0;
      count_ = 0;
    }
  }
  std::string out_;
  unsigned buffer_ = 0;
  unsigned count_ = 0;
};

TEST(Inflater, Deflate64LengthCode285TakesSixteenExtraBits) {
  FixedBlockWriter w;
  w.literal('a');
  w.match(285, 997, 16, 0, 0, 0);  // length 3 + 997, distance 1
  const std::string stream = w.finish();
  auto out = inflate_all(Inflater::Variant::deflate64, stream);
  ASSERT_TRUE(out.has_value()) << out.error();
  // One literal plus a match of 1000. Read by plain deflate rules, symbol 285 would stand for 258
  // and take no extra bits.
  EXPECT_EQ(*out, std::string(1001, 'a'));
}

TEST(Inflater, Deflate64DistanceCodes30And31ReachBeyond32KiB) {
  FixedBlockWriter w;
  // 49 200 distinct-ish bytes, then copies from 40 000 and 49 153 + 7 back.
  std::string expected;
  // The mask keeps bytes below 128, so each has an 8-bit code. i * 31 alone would repeat every 128
  // bytes; i / 256 shifts the pattern, so that a copy from a wrong distance is likely to show.
  for (unsigned i = 0; i < 49'200; ++i) {
    const unsigned byte = (i * 31 + i / 256) & 0x7F;
    w.literal(byte);
    expected += static_cast<char>(byte);
  }
  w.match(265, 1, 1, 30, 40'000 - 32'769, 14);  // length 12, distance 40 000
  // Copies from the growing end of the string, just as the inflater counts distances back from its
  // latest output.
  for (int i = 0; i < 12; ++i) expected += expected[expected.size() - 40'000];
  // 49 200 + 12 bytes exist by now, just enough for a distance of 49 160.
  w.match(266, 0, 1, 31, 7, 14);  // length 13, distance 49 160
  for (int i = 0; i < 13; ++i) expected += expected[expected.size() - 49'160];
  const std::string stream = w.finish();
  auto out = inflate_all(Inflater::Variant::deflate64, stream);
  ASSERT_TRUE(out.has_value()) << out.error();
  EXPECT_TRUE(*out == expected);
  // Plain deflate has no distance code 30.
  auto plain = inflate_all(Inflater::Variant::deflate, stream);
  // The literals read the same in both variants, so the first match is what fails.
  ASSERT_FALSE(plain.has_value());
  EXPECT_EQ(plain.error(), "invalid distance code");
}

TEST(Inflater, ADistanceBeforeTheStartOfTheOutputIsRefused) {
  FixedBlockWriter w;
  w.literal('a');
  // Symbol 257 is length 3 and distance symbol 1 is distance 2, which would point one byte before
  // the output.
  w.match(257, 0, 0, 1, 0, 0);  // distance 2 after one byte
  auto out = inflate_all(Inflater::Variant::deflate64, w.finish());
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error(), "invalid distance too far back");
}

}  // namespace
}  // namespace tavro::zip
