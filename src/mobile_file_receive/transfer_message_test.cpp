/*
 * Pins the wire format of the transfer protocol: the length prefix, probe recognition, the exact
 * bytes of both replies, and the outcome of reading a whole message. The tests call the functions
 * directly with literal bytes and JSON, so no socket is involved. Error texts are compared as
 * well, which means rewording one in the code breaks a test here.
 */
#include "mobile_file_receive/transfer_message.h"

#include <gtest/gtest.h>

namespace tavro::mobile_file_receive {
namespace {

// The accepted range is tested on both sides of each end. A second byte of 0x10 is 16 * 65,536 =
// 1,048,576, the largest length allowed; one more is refused.
TEST(TransferMessage, LengthPrefixesFrom1To1MiBAreAccepted) {
  struct Case {
    std::array<std::uint8_t, 4> prefix;
    std::expected<std::uint32_t, std::string> length;
  } cases[] = {
      {{0, 0, 0, 0}, std::unexpected("Invalid transfer header size: 0")},
      {{0, 0, 0, 1}, 1u},
      {{0, 0, 0x01, 0x02}, 258u},
      {{0, 0x10, 0, 0}, 1'048'576u},
      {{0, 0x10, 0, 1}, std::unexpected("Invalid transfer header size: 1048577")},
      {{0xFF, 0xFF, 0xFF, 0xFF}, std::unexpected("Invalid transfer header size: 4294967295")},
  };
  for (const auto& c : cases) EXPECT_EQ(transfer_header_length(c.prefix), c.length);
}

// White space around the object and extra members do not matter, but the value must match in case
// and length, and text after the object spoils the parse. An array or a bare string holding the
// service id is no probe either.
TEST(TransferMessage, OnlyAnObjectWhoseProbeIsTheServiceIdIsAProbe) {
  struct Case {
    const char* message;
    bool probe;
  } cases[] = {
      {R"({"probe":"tavro-desktop-receive-mobile-file"})", true},
      {R"( {"app":"phone","probe":"tavro-desktop-receive-mobile-file","v":2} )", true},
      {R"({"probe":"Tavro-Desktop-Receive-Mobile-File"})", false},
      {R"({"probe":"tavro-desktop-receive-mobile-file "})", false},
      {R"({"probe":1})", false},
      {R"(["probe","tavro-desktop-receive-mobile-file"])", false},
      {R"("tavro-desktop-receive-mobile-file")", false},
      {R"({"probe":"tavro-desktop-receive-mobile-file"} x)", false},
      {"not json", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_transfer_probe(c.message), c.probe) << c.message;
  // Nesting past the reader's limit of 128 is not a probe, and no crash.
  EXPECT_FALSE(is_transfer_probe(std::string(200, '[') + std::string(200, ']')));
}

// Whole strings are compared, so key order and the absence of spaces are part of the contract. The
// awkward id shows the escaping: quotes, backslash and control characters are escaped, while the
// slash stays as it is and non-ASCII UTF-8 bytes pass through unchanged.
TEST(TransferMessage, RepliesAreCompactJsonInKeyOrder) {
  EXPECT_EQ(transfer_probe_response(), R"({"port":8080,"service":"tavro-desktop-receive-mobile-file","status":"ok"})");
  EXPECT_EQ(transfer_ready_response("t42"), R"({"status":"ready","transferId":"t42"})");
  EXPECT_EQ(transfer_ready_response(std::nullopt), R"({"status":"ready","transferId":""})");
  EXPECT_EQ(transfer_ready_response("abc/1 \"q\"\t\x01\\"), R"({"status":"ready","transferId":"abc/1 \"q\"\t\u0001\\"})");
  EXPECT_EQ(transfer_ready_response("\xE5\xBD\x95"), "{\"status\":\"ready\",\"transferId\":\"\xE5\xBD\x95\"}");
}

// The columns in the parse errors point at the closing brace: {"fileSize":1} is 14 characters
// long. The blank name mixes ordinary spaces with U+3000, so trimming only ASCII spaces would let
// it through.
TEST(TransferMessage, HeadersAreReadValidatedAndDated) {
  struct Case {
    const char* name;
    const char* message;
    std::string error;  // empty: accepted
    // The default lets a row without a usable date, or one that expects an error, leave this out.
    std::optional<std::uint64_t> created_at = std::nullopt;
  } cases[] = {
      {"minimal", R"({"fileName":"a.m4a","fileSize":3})", ""},
      {"creation_date_first", R"({"fileName":"a","fileSize":1,"creationDate":1700000000,"timestamp":0})", "",
       1'700'000'000'000},
      {"timestamp_when_creation_date_unusable",
       R"({"fileName":"a","fileSize":1,"creationDate":"no date","timestamp":"2024-01-01T00:00:00Z"})", "",
       1'704'067'200'000},
      {"digits_as_text_are_no_date", R"({"fileName":"a","fileSize":1,"creationDate":"1700000000"})", ""},
      {"null_dates", R"({"fileName":"a","fileSize":1,"creationDate":null,"timestamp":null})", ""},
      {"blank_file_name", R"({"fileName":"  \u3000 ","fileSize":1})", "Invalid transfer file metadata"},
      {"empty_file", R"({"fileName":"a.m4a","fileSize":0})", "Invalid transfer file metadata"},
      {"missing_name", R"({"fileSize":1})",
       "Failed to parse transfer header: missing field `fileName` at line 1 column 14"},
      {"probe_in_other_case", R"({"probe":"TAVRO-DESKTOP-RECEIVE-MOBILE-FILE"})",
       "Failed to parse transfer header: missing field `fileName` at line 1 column 45"},
  };
  for (const auto& c : cases) {
    auto read = read_transfer_message(c.message);
    if (c.error.empty()) {
      // The streamed text is evaluated only when the assertion fails, so error() is not called on
      // a result that holds a value.
      ASSERT_TRUE(read.has_value()) << c.name << ": " << read.error();
      ASSERT_TRUE(std::holds_alternative<AcceptedHeader>(*read)) << c.name;
      EXPECT_EQ(std::get<AcceptedHeader>(*read).created_at, c.created_at) << c.name;
    } else {
      ASSERT_FALSE(read.has_value()) << c.name;
      EXPECT_EQ(read.error(), c.error) << c.name;
    }
  }
}

// A date of the wrong JSON type fails the whole header, unlike a text that is no date, which just
// gives no creation time. Only the start of the message is compared, leaving the rest free.
TEST(TransferMessage, AFlagAsDateFailsTheHeaderWithTheUntaggedDateReason) {
  auto read = read_transfer_message(R"({"fileName":"a","fileSize":1,"creationDate":true})");
  ASSERT_FALSE(read.has_value());
  EXPECT_TRUE(read.error().starts_with(
      "Failed to parse transfer header: data did not match any variant of untagged enum TransferDate"))
      << read.error();
}

// This message would also pass as a complete header with a name and a size, so it proves that the
// probe test takes precedence.
TEST(TransferMessage, AProbeIsAProbeWhateverElseItHolds) {
  auto read = read_transfer_message(R"({"probe":"tavro-desktop-receive-mobile-file","fileName":"a","fileSize":1})");
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(std::holds_alternative<TransferProbe>(*read));
}

}  // namespace
}  // namespace tavro::mobile_file_receive
