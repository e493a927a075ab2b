/*
 * Pins down the marker's JSON format, including the exact error texts. A table of cases runs
 * through one parameterised test, which parses the case's JSON, folds the record or the message
 * into one Outcome and compares it with the expected one. A separate test writes a marker,
 * compares the text exactly and reads it back. Many cases share a base record and the JSON members
 * that produce it, so those two constants have to change together.
 */
#include "records/complete_marker.h"

#include <gtest/gtest.h>

#include "records/record_case.h"

namespace tavro::records {
namespace {

using namespace testing_support;
using Case = RecordCase<CompleteMarker>;

// The five required members without braces, so that a case can append optional or unknown members
// before closing the object. Its length of 90 characters enters the columns expected below; a
// longer value here shifts them.
const std::string required = R"("modelId":"m","downloadName":"d.zip","downloadedAt":1,"bytes":2,"whisperModelPath":"w.bin")";
const CompleteMarker marker{.model_id = "m", .download_name = "d.zip", .downloaded_at = 1, .bytes = 2,
                            .whisper_model_path = "w.bin"};

// Copies the shared marker and changes one number, leaving the constant untouched for the other
// cases.
CompleteMarker with_bytes(std::uint64_t bytes) {
  CompleteMarker m = marker;
  m.bytes = bytes;
  return m;
}

class CompleteMarkerText : public testing::TestWithParam<Case> {};

TEST_P(CompleteMarkerText, ParsesOrGivesTheReasonWithItsPosition) {
  const Case& c = GetParam();
  auto parsed = parse_complete_marker(c.json);
  // Both branches name Outcome because a record and a string have no common type for the
  // conditional. A wrong result of either kind then shows up as a plain inequality.
  const Outcome<CompleteMarker> got = parsed ? Outcome<CompleteMarker>(*parsed) : Outcome<CompleteMarker>(parsed.error());
  EXPECT_EQ(got, c.expected);
}

// Columns count from 1 and name the character where reading stopped. The shared members take 90
// characters, so with both braces they end at column 92 and a second object is refused at 93. A
// repeated key is refused at its closing quote, before its value: 91 characters, 22 for the null
// member and 17 for the comma and key give 130. A missing field shows only at the closing brace,
// and of two the first in the table is named. 18446744073709551615 is the largest u64; one more is
// read as floating point and fails by type.
INSTANTIATE_TEST_SUITE_P(
    Marker, CompleteMarkerText,
    testing::Values(
        Case{"installer_form_with_nulls", "{" + required + R"(,"coreMlModelDir":null,"archiveSha256":null})", marker},
        Case{"optional_keys_left_out", "{" + required + "}", marker},
        Case{"optional_keys_given", "{" + required + R"(,"coreMlModelDir":"c.mlmodelc","archiveSha256":"AbC"})",
             CompleteMarker{.model_id = "m", .download_name = "d.zip", .downloaded_at = 1, .bytes = 2,
                            .whisper_model_path = "w.bin", .core_ml_model_dir = "c.mlmodelc", .archive_sha256 = "AbC"}},
        Case{"keys_in_any_order", R"({"bytes":2,"whisperModelPath":"w.bin","downloadedAt":1,"downloadName":"d.zip","modelId":"m"})",
             marker},
        Case{"first_missing_named_only", R"({"downloadName":"d.zip","downloadedAt":1,"whisperModelPath":"w.bin"})",
             "missing field `modelId` at line 1 column 68"},
        Case{"downloaded_at_negative",
             R"({"modelId":"m","downloadName":"d.zip","downloadedAt":-1,"bytes":2,"whisperModelPath":"w.bin"})",
             "invalid value: integer `-1`, expected u64 at line 1 column 55"},
        Case{"bytes_fraction",
             R"({"modelId":"m","downloadName":"d.zip","downloadedAt":1,"bytes":1.5,"whisperModelPath":"w.bin"})",
             "invalid type: floating point `1.5`, expected u64 at line 1 column 66"},
        Case{"bytes_digits_text",
             R"({"modelId":"m","downloadName":"d.zip","downloadedAt":1,"bytes":"12","whisperModelPath":"w.bin"})",
             R"(invalid type: string "12", expected u64 at line 1 column 67)"},
        Case{"bytes_largest", R"({"modelId":"m","downloadName":"d.zip","downloadedAt":1,"bytes":18446744073709551615,)"
                              R"("whisperModelPath":"w.bin"})",
             with_bytes(18446744073709551615u)},
        Case{"bytes_one_more",
             R"({"modelId":"m","downloadName":"d.zip","downloadedAt":1,"bytes":18446744073709551616,"whisperModelPath":"w.bin"})",
             "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 83"},
        Case{"model_id_with_capital", R"({"ModelId":"m","downloadName":"d.zip","downloadedAt":1,"bytes":2,"whisperModelPath":"w"})",
             "missing field `modelId` at line 1 column 88"},
        Case{"further_key_with_nested_value", "{" + required + R"(,"extra":{"list":[1,[2,{}],"x"]}})", marker},
        Case{"optional_key_repeated_after_null", "{" + required + R"(,"coreMlModelDir":null,"coreMlModelDir":"c"})",
             "duplicate field `coreMlModelDir` at line 1 column 130"},
        Case{"text_field_number", R"({"modelId":7})", "invalid type: integer `7`, expected a string at line 1 column 12"},
        Case{"required_text_null", R"({"modelId":null})", "invalid type: null, expected a string at line 1 column 15"},
        Case{"array_of_seven", R"(["m","d.zip",1,2,"w.bin",null,null])", marker},
        Case{"array_of_six", R"(["m","d.zip",1,2,"w.bin",null])",
             "invalid length 6, expected struct CompleteMarker with 7 elements at line 1 column 30"},
        Case{"array_of_eight", R"(["m","d.zip",1,2,"w.bin",null,null,null])", "trailing characters at line 1 column 36"},
        Case{"array_trailing_comma", R"(["m","d.zip",1,2,"w.bin",null,null,])", "trailing comma at line 1 column 36"},
        Case{"second_object", "{" + required + "}{}", "trailing characters at line 1 column 93"},
        Case{"line_breaks_after", "{" + required + "}\n\n\r\n", marker},
        Case{"only_null", "null", "invalid type: null, expected struct CompleteMarker at line 1 column 4"},
        Case{"empty_file", "", "EOF while parsing a value at line 1 column 0"},
        Case{"not_utf8", "{\"modelId\":\"\xC3\x28\"}", "invalid unicode code point at line 1 column 13"},
        Case{"cut_file", "{\"modelId\":\"m\",", "EOF while parsing a value at line 1 column 15"}),
    case_name<CompleteMarker>);

TEST(CompleteMarkerFile, IsWrittenPrettyAndReadsBack) {
  // Holds the values that could get lost on the way: a two-byte UTF-8 letter, a time beyond 32
  // bits, an optional text left out and another that is given but empty.
  const CompleteMarker written{.model_id = "base-en", .download_name = "b\xC3\xA4se.zip", .downloaded_at = 1700000000000,
                               .bytes = 147951465, .whisper_model_path = "models/transcription/base-en/ggml-base.bin",
                               .archive_sha256 = ""};
  const std::string text = write_complete_marker(written);
  EXPECT_EQ(text,
            "{\n"
            "  \"modelId\": \"base-en\",\n"
            "  \"downloadName\": \"b\xC3\xA4se.zip\",\n"
            "  \"downloadedAt\": 1700000000000,\n"
            "  \"bytes\": 147951465,\n"
            "  \"whisperModelPath\": \"models/transcription/base-en/ggml-base.bin\",\n"
            "  \"coreMlModelDir\": null,\n"
            "  \"archiveSha256\": \"\"\n"
            "}");
  // Fails on a parse error as well as on a differing field. The empty checksum must come back as a
  // given text, while the null directory must come back as none.
  EXPECT_EQ(parse_complete_marker(text), written);
}

}  // namespace
}  // namespace tavro::records
