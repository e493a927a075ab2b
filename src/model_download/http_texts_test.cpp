/*
 * Pins down the texts and parsing rules around a failed HTTP download with fixed inputs and
 * expected outputs. The larger rule sets are tables run through parameterized tests, where the
 * name of a row becomes the suffix of its test. Such names must therefore be unique within a table
 * and hold only letters, digits and underscores. Non-ASCII input and output is spelled as bytes,
 * so the encoding of this source does not matter.
 */
#include "model_download/http_texts.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tavro::model_download {
namespace {

TEST(StatusText, IsTheCodeAndItsStandardReasonPhrase) {
  EXPECT_EQ(status_text(404), "404 Not Found");
  EXPECT_EQ(status_text(416), "416 Range Not Satisfiable");
  EXPECT_EQ(status_text(503), "503 Service Unavailable");
  // 599 and 299 lie inside the usual status classes but have no registered phrase, so the fallback
  // depends on the exact code, not on its hundred.
  EXPECT_EQ(status_text(599), "599 <unknown status code>");
  EXPECT_EQ(status_text(299), "299 <unknown status code>");
}

// The value is optional as well as the result, so that an absent header can be a row of its own.
struct RangeCase {
  const char* name;
  std::optional<std::string> value;
  std::optional<ContentRange> range;
};

class ContentRangeRule : public testing::TestWithParam<RangeCase> {};

TEST_P(ContentRangeRule, ReadsStartAndTotalOrNothing) {
  EXPECT_EQ(parse_content_range(GetParam().value), GetParam().range);
}

// 18446744073709551615 is 2^64 - 1, the largest start that fits; one more must be refused, not
// wrapped to 0. A plus sign may lead either number but needs digits after it. The unit is matched
// with its letter case and exactly one blank after it, and a trailing control byte does not count
// as white space to trim.
INSTANTIATE_TEST_SUITE_P(
    Values, ContentRangeRule,
    testing::Values(RangeCase{"missing", std::nullopt, std::nullopt},
                    RangeCase{"plain", "bytes 3-99/100", ContentRange{3, 100}},
                    RangeCase{"unknown_total", "bytes 3-99/*", ContentRange{3, std::nullopt}},
                    RangeCase{"blanks_around", " \tbytes 3-99/100\t ", ContentRange{3, 100}},
                    RangeCase{"plus_signs", "bytes +3-99/+100", ContentRange{3, 100}},
                    RangeCase{"end_not_read", "bytes 3-x/100", ContentRange{3, 100}},
                    RangeCase{"largest_start", "bytes 18446744073709551615-/*", ContentRange{18446744073709551615u, std::nullopt}},
                    RangeCase{"start_overflows", "bytes 18446744073709551616-1/2", std::nullopt},
                    RangeCase{"lone_plus", "bytes +-99/100", std::nullopt},
                    RangeCase{"empty_start", "bytes -99/100", std::nullopt},
                    RangeCase{"capital_unit", "Bytes 3-99/100", std::nullopt},
                    RangeCase{"two_blanks", "bytes  3-99/100", std::nullopt},
                    RangeCase{"no_slash", "bytes 3-99", std::nullopt},
                    RangeCase{"no_dash", "bytes 3/100", std::nullopt},
                    RangeCase{"bad_total", "bytes 3-99/1e3", std::nullopt},
                    RangeCase{"control_byte", "bytes 3-99/100\x01", std::nullopt},
                    RangeCase{"non_ascii", "bytes 3-99/100\xC3\xA9", std::nullopt}),
    [](const testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

TEST(DownloadHeaders, LaterNamesReplaceEarlierOnesWithoutRegardToCase) {
  // Two spellings are separate keys in this map but one header in a request, so three entries must
  // come out as two.
  const std::unordered_map<std::string, std::string> given{{"X-Token", "a"}, {"x-token", "b"}, {"Accept", "*/*"}};
  // A part size of 0 leaves nothing to resume, which is why no Range header is expected below.
  auto headers = model_download_headers(given, 0);
  ASSERT_TRUE(headers.has_value());
  // The map's own order decides which of the two spellings comes later.
  std::string later;
  // Walking the same unchanged map again gives the same order as inside the call, so the last
  // value seen here is the one that must win.
  for (const auto& [name, value] : given) {
    if (name != "Accept") later = value;
  }
  ASSERT_EQ(headers->given.size(), 2u);
  const auto token = std::ranges::find_if(headers->given, [](const auto& h) { return h.first != "Accept"; });
  EXPECT_EQ(token->second, later);
  EXPECT_FALSE(headers->range.has_value());
}

TEST(DownloadHeaders, APartAddsItsRangeInPlaceOfAGivenOne) {
  // The given name is in lower case, so the replacement has to ignore case too. A part of 3 bytes
  // covers offsets 0 to 2, and the request continues at offset 3.
  auto headers = model_download_headers({{"range", "bytes=0-10"}, {"Accept", "*/*"}}, 3);
  ASSERT_TRUE(headers.has_value());
  EXPECT_EQ(headers->range, "bytes=3-");
  ASSERT_EQ(headers->given.size(), 1u);
  EXPECT_EQ(headers->given[0].first, "Accept");
}

struct HeaderCase {
  const char* name;
  std::string header;
  std::string value;
  const char* error;  // "" for accepted
};

class DownloadHeaderCheck : public testing::TestWithParam<HeaderCase> {};

TEST_P(DownloadHeaderCheck, RefusesWhatCannotBeSent) {
  const HeaderCase& c = GetParam();
  auto headers = model_download_headers({{c.header, c.value}}, 0);
  if (std::string(c.error).empty()) {
    // The streamed message is evaluated only when the expectation fails, so error() is not called
    // on a result that holds a value.
    EXPECT_TRUE(headers.has_value()) << headers.error();
  } else {
    ASSERT_FALSE(headers.has_value());
    EXPECT_EQ(headers.error(), c.error);
  }
}

// Names are limited to HTTP token characters, which exclude the blank and the colon. Values are
// looser: a tab, bytes above 0x7F and an empty value pass, while a line feed, which would end the
// header line, and 0x7F are refused.
INSTANTIATE_TEST_SUITE_P(
    Headers, DownloadHeaderCheck,
    testing::Values(
        HeaderCase{"token_name", "X-Api_Key.1!", "v", ""},
        HeaderCase{"blank_in_name", "X Token", "v", "Invalid download header name X Token: invalid HTTP header name"},
        HeaderCase{"empty_name", "", "v", "Invalid download header name : invalid HTTP header name"},
        HeaderCase{"colon_in_name", "X:Y", "v", "Invalid download header name X:Y: invalid HTTP header name"},
        HeaderCase{"tab_and_high_bytes", "X", "a\tb\xC3\xA9", ""}, HeaderCase{"empty_value", "X", "", ""},
        HeaderCase{"line_feed", "X", "a\nb", "Invalid download header value for X: failed to parse header value"},
        HeaderCase{"delete_byte", "X", "a\x7f", "Invalid download header value for X: failed to parse header value"}),
    [](const testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

struct BodyCase {
  const char* name;
  std::string body;
  std::optional<std::string> content_type;
  std::string text;
};

class BodyText : public testing::TestWithParam<BodyCase> {};

TEST_P(BodyText, DecodesByCharsetAndByteOrderMark) {
  EXPECT_EQ(body_text(GetParam().body, GetParam().content_type), GetParam().text);
}

// The string constructor with a length keeps the zero bytes of the UTF-16 rows, where a plain
// literal would stop at the first one. Literals such as "\xFF" "b" are split because a hex escape
// swallows every hex digit after it. In the last row the bytes 00 D8 form the little-endian unit
// 0xD800, a high surrogate without its partner: it becomes one U+FFFD and the h after it survives.
INSTANTIATE_TEST_SUITE_P(
    Bodies, BodyText,
    testing::Values(BodyCase{"utf8_default", "caf\xC3\xA9", std::nullopt, "caf\xC3\xA9"},
                    BodyCase{"bad_utf8", "a\xFF" "b", "text/plain", "a\xEF\xBF\xBD" "b"},
                    BodyCase{"latin1", "caf\xE9", "text/plain; charset=ISO-8859-1", "caf\xC3\xA9"},
                    BodyCase{"windows_1252_quote", "\x93hi\x94", "text/html;charset=\"windows-1252\"",
                             "\xE2\x80\x9Chi\xE2\x80\x9D"},
                    BodyCase{"utf16le_by_charset", std::string("h\0i\0", 4), "text/plain; charset=utf-16le", "hi"},
                    BodyCase{"utf16be_by_bom", std::string("\xFE\xFF\0h\0i", 6), "text/plain; charset=latin1", "hi"},
                    BodyCase{"utf8_bom_wins", "\xEF\xBB\xBF" "caf\xC3\xA9", "text/plain; charset=latin1",
                             "caf\xC3\xA9"},
                    BodyCase{"unknown_charset", "caf\xC3\xA9", "text/plain; charset=klingon", "caf\xC3\xA9"},
                    BodyCase{"lone_surrogate", std::string("\x00\xD8h\0", 4), "text/plain; charset=utf-16le",
                             "\xEF\xBF\xBDh"}),
    [](const testing::TestParamInfo<BodyCase>& info) { return std::string(info.param.name); });

TEST(FirstCharacters, CountsCodePointsNotBytes) {
  // The three characters take 2 + 3 + 1 = 6 bytes; a cut after three bytes would split the second
  // one.
  EXPECT_EQ(first_characters("\xC3\xA9\xE6\xBC\xA2" "abc", 3), "\xC3\xA9\xE6\xBC\xA2" "a");
  EXPECT_EQ(first_characters("ab", 300), "ab");
}

}  // namespace
}  // namespace tavro::model_download
