/*
 * Checks both directions of the hex conversion, by fixed examples and by a round trip over the 256
 * byte values.
 */
#include "base/hex.h"

#include <gtest/gtest.h>

#include <array>

namespace tavro::base {
namespace {

TEST(Hex, BytesBecomeTwoLowerCaseDigitsEach) {
  const std::array<std::uint8_t, 4> bytes{0x00, 0x0f, 0xa5, 0xff};
  EXPECT_EQ(lower_hex(bytes), "000fa5ff");
  // 0x80 is negative where char is signed, so this row covers the cast to unsigned char.
  EXPECT_EQ(lower_hex(std::string_view("\x80z", 2)), "807a");
  EXPECT_EQ(lower_hex(std::string_view()), "");
}

TEST(Hex, DecodingTakesEitherCaseAndRefusesAnythingElse) {
  struct Case {
    std::string_view digits;
    std::optional<std::string> bytes;
  };
  const Case cases[] = {
      {"", std::string()},
      {"807a", std::string("\x80z", 2)},
      {"A5fF", std::string("\xa5\xff", 2)},
      {"000", std::nullopt},
      {"0g", std::nullopt},
      {" 0", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_hex(c.digits), c.bytes) << c.digits;
}

TEST(Hex, DecodingUndoesEncoding) {
  std::string all;
  // The counter is an int, as an unsigned char would wrap before reaching 256.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(decode_hex(lower_hex(all)), all);
}

}  // namespace
}  // namespace tavro::base
