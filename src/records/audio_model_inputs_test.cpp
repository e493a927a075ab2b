/*
 * Pins how the four input readers turn JSON text into records or into exact error texts. A case
 * pairs a JSON text with its expected outcome, either the whole record or a std::string with the
 * reason; the tests run the text through read_member with the reader in question and compare the
 * two. As messages are compared in full, changing a schema's name, its field order or a wording in
 * the JSON reader fails here. Three inputs have a table of cases, the cancel input a few direct
 * checks.
 */
#include "records/audio_model_inputs.h"

#include <gtest/gtest.h>

#include "records/record_case.h"

namespace tavro::records {
namespace {

using namespace testing_support;

// ---- TranscodeAudioInput ----

using TranscodeCase = RecordCase<TranscodeAudioInput>;

// Leaves channels and sample_rate unset, so the cases that omit them, give them as null or put
// null at their array positions can all expect this same record.
const TranscodeAudioInput mp3_input{.source_path = "audio/a.wav", .target_path = "audio/transcoded/a.mp3",
                                    .target_format = AudioTargetFormat::mp3};
// A fragment without braces: each case adds the opening brace, its own members and the closing
// brace, so that only the members under test vary.
const std::string paths = R"("sourcePath":"audio/a.wav","targetPath":"audio/transcoded/a.mp3")";

class TranscodeAudioArgument : public testing::TestWithParam<TranscodeCase> {};

TEST_P(TranscodeAudioArgument, DecodesOrRejects) {
  const TranscodeCase& c = GetParam();
  EXPECT_EQ((read_member<TranscodeAudioInput>(read_transcode_audio_input, c.json)),
            c.expected);
}

// The numbers go past the limits of their types: 70000 is above 65535, the u16 maximum, and
// 4294967296 is 2^32, one above the u32 maximum. 2.5 is a fault of type, not of value. In
// format_before_target_path both values are bad, yet the format is reported: "targetFormat" sorts
// before "targetPath" in byte order ('F' before 'P'), whatever their order in the text. An array
// must have exactly five elements, with null holding the place of an unset number.
INSTANTIATE_TEST_SUITE_P(
    TranscodeAudio, TranscodeAudioArgument,
    testing::Values(
        TranscodeCase{"mp3_without_channels_and_rate", "{" + paths + R"(,"targetFormat":"mp3"})", mp3_input},
        TranscodeCase{"channels_and_rate_null", "{" + paths + R"(,"targetFormat":"mp3","channels":null,"sampleRate":null})",
                      mp3_input},
        TranscodeCase{"channels_and_rate_given", "{" + paths + R"(,"targetFormat":"wav","channels":2,"sampleRate":48000})",
                      TranscodeAudioInput{.channels = 2, .sample_rate = 48000, .source_path = "audio/a.wav",
                                          .target_path = "audio/transcoded/a.mp3",
                                          .target_format = AudioTargetFormat::wav}},
        TranscodeCase{"channels_beyond_u16", "{" + paths + R"(,"targetFormat":"mp3","channels":70000})",
                      std::string("invalid value: integer `70000`, expected u16")},
        TranscodeCase{"channels_negative", "{" + paths + R"(,"targetFormat":"mp3","channels":-1})",
                      std::string("invalid value: integer `-1`, expected u16")},
        TranscodeCase{"channels_fraction", "{" + paths + R"(,"targetFormat":"mp3","channels":2.5})",
                      std::string("invalid type: floating point `2.5`, expected u16")},
        TranscodeCase{"rate_beyond_u32", "{" + paths + R"(,"targetFormat":"mp3","sampleRate":4294967296})",
                      std::string("invalid value: integer `4294967296`, expected u32")},
        TranscodeCase{"format_in_capitals", "{" + paths + R"(,"targetFormat":"WAV"})",
                      std::string("unknown variant `WAV`, expected `wav` or `mp3`")},
        TranscodeCase{"format_as_single_member_object", "{" + paths + R"(,"targetFormat":{"mp3":null}})", mp3_input},
        TranscodeCase{"format_null", "{" + paths + R"(,"targetFormat":null})",
                      std::string("invalid type: null, expected string or map")},
        TranscodeCase{"format_before_target_path", R"({"sourcePath":"a","targetPath":1,"targetFormat":"ogg"})",
                      std::string("unknown variant `ogg`, expected `wav` or `mp3`")},
        TranscodeCase{"source_and_format_missing", R"({"targetPath":"b"})", std::string("missing field `sourcePath`")},
        TranscodeCase{"format_missing", "{" + paths + "}", std::string("missing field `targetFormat`")},
        TranscodeCase{"array_of_five", R"([null,null,"audio/a.wav","audio/transcoded/a.mp3","mp3"])", mp3_input},
        TranscodeCase{"array_of_four", R"([null,null,"audio/a.wav","audio/transcoded/a.mp3"])",
                      std::string("invalid length 4, expected struct TranscodeAudioInput with 5 elements")},
        TranscodeCase{"array_of_six", R"([null,null,"audio/a.wav","audio/transcoded/a.mp3","mp3",null])",
                      std::string("invalid length 6, expected fewer elements in array")},
        TranscodeCase{"input_text", R"("a.wav")",
                      std::string(R"(invalid type: string "a.wav", expected struct TranscodeAudioInput)")}),
    case_name<TranscodeAudioInput>);

// ---- DownloadTranscriptionModelInput ----

using DownloadCase = RecordCase<DownloadTranscriptionModelInput>;

// The required members except headers, again without braces, so that the cases can vary, break or
// omit the headers.
const std::string download_keys = R"("modelId":"base-en","url":"https://example.test/m.zip","downloadName":"m.zip")";

// Builds the record that download_keys describes, with the two parts that vary as parameters. Its
// strings must stay equal to those in download_keys, or the accepting cases fail.
DownloadTranscriptionModelInput download(std::unordered_map<std::string, std::string> headers,
                                         std::optional<std::string> sha256 = std::nullopt) {
  return DownloadTranscriptionModelInput{.model_id = "base-en", .url = "https://example.test/m.zip",
                                         .headers = std::move(headers), .download_name = "m.zip",
                                         .archive_sha256 = std::move(sha256)};
}

class DownloadModelArgument : public testing::TestWithParam<DownloadCase> {};

TEST_P(DownloadModelArgument, DecodesOrRejects) {
  const DownloadCase& c = GetParam();
  EXPECT_EQ((read_member<DownloadTranscriptionModelInput>(read_download_transcription_model_input, c.json)),
            c.expected);
}

// Header names that differ in case stay two entries, while the repeated "Range" keeps its last
// value, "d". Errors follow two orders. Bad values are met in byte order of the keys, so
// archiveSha256 with 6 is reported before url with 5, and also before the absent modelId. Absent
// fields are named in declaration order, so url comes before headers when both are absent. In
// array form the null for archiveSha256 cannot be dropped: four elements fail, although an object
// may omit that key.
INSTANTIATE_TEST_SUITE_P(
    DownloadTranscriptionModel, DownloadModelArgument,
    testing::Values(
        DownloadCase{"empty_headers", "{" + download_keys + R"(,"headers":{}})", download({})},
        DownloadCase{"headers_kept_exactly",
                     "{" + download_keys + R"(,"headers":{"X-Token":"a","x-token":"b","Range":"c","Range":"d"}})",
                     download({{"X-Token", "a"}, {"x-token", "b"}, {"Range", "d"}})},
        DownloadCase{"headers_null", "{" + download_keys + R"(,"headers":null})",
                     std::string("invalid type: null, expected a map")},
        DownloadCase{"headers_missing", "{" + download_keys + "}", std::string("missing field `headers`")},
        DownloadCase{"header_value_number", "{" + download_keys + R"(,"headers":{"A":1}})",
                     std::string("invalid type: integer `1`, expected a string")},
        DownloadCase{"sha256_given", "{" + download_keys + R"(,"headers":{},"archiveSha256":"AB12"})",
                     download({}, "AB12")},
        DownloadCase{"sha256_null", "{" + download_keys + R"(,"headers":{},"archiveSha256":null})", download({})},
        DownloadCase{"empty_model_id_accepted", R"({"modelId":"","url":"u","headers":{},"downloadName":"d"})",
                     DownloadTranscriptionModelInput{.url = "u", .download_name = "d"}},
        DownloadCase{"model_id_with_slash_accepted", R"({"modelId":"a/b","url":"u","headers":{},"downloadName":"d"})",
                     DownloadTranscriptionModelInput{.model_id = "a/b", .url = "u", .download_name = "d"}},
        DownloadCase{"missing_in_declaration_order", R"({"headers":{}})", std::string("missing field `modelId`")},
        DownloadCase{"url_missing", R"({"modelId":"m","downloadName":"d"})", std::string("missing field `url`")},
        DownloadCase{"faults_in_byte_order", R"({"url":5,"archiveSha256":6})",
                     std::string("invalid type: integer `6`, expected a string")},
        DownloadCase{"array_form", R"(["base-en","https://example.test/m.zip",{},"m.zip",null])", download({})},
        DownloadCase{"array_of_four", R"(["base-en","https://example.test/m.zip",{},"m.zip"])",
                     std::string("invalid length 4, expected struct DownloadTranscriptionModelInput with 5 elements")},
        DownloadCase{"input_null", "null",
                     std::string("invalid type: null, expected struct DownloadTranscriptionModelInput")}),
    case_name<DownloadTranscriptionModelInput>);

// ---- the two one-field inputs ----

using FileStateCase = RecordCase<GetTranscriptionModelFileStateInput>;

class FileStateArgument : public testing::TestWithParam<FileStateCase> {};

TEST_P(FileStateArgument, DecodesOrRejects) {
  const FileStateCase& c = GetParam();
  EXPECT_EQ((read_member<GetTranscriptionModelFileStateInput>(read_get_transcription_model_file_state_input, c.json)),
            c.expected);
}

// The two wrong array lengths get different messages: the short one names the struct and the count
// it needs, with "element" in the singular, the long one only asks for fewer elements. The last
// argument generates the test names, which gtest requires to be unique and made of ASCII letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    GetTranscriptionModelFileState, FileStateArgument,
    testing::Values(
        FileStateCase{"object", R"({"modelId":"m1"})", GetTranscriptionModelFileStateInput{"m1"}},
        FileStateCase{"bare_text", R"("m1")",
                      std::string(R"(invalid type: string "m1", expected struct GetTranscriptionModelFileStateInput)")},
        FileStateCase{"one_element_array", R"(["m1"])", GetTranscriptionModelFileStateInput{"m1"}},
        FileStateCase{"empty_array", "[]",
                      std::string("invalid length 0, expected struct GetTranscriptionModelFileStateInput with 1 element")},
        FileStateCase{"array_of_two", R"(["m1","m2"])",
                      std::string("invalid length 2, expected fewer elements in array")},
        FileStateCase{"model_id_missing", "{}", std::string("missing field `modelId`")}),
    case_name<GetTranscriptionModelFileStateInput>);

// Three checks are enough to show that the reader is tied to the right schema: one accepted
// object, and two errors that must name the cancel struct rather than the file state one.
TEST(CancelModelDownloadArgument, ReadsItsModelIdLikeTheFileState) {
  using Outcome = Outcome<CancelTranscriptionModelDownloadInput>;
  // Fixes the record type and the reader, so that each check below states only its JSON text.
  auto cancel = [](std::string_view json) {
    return read_member<CancelTranscriptionModelDownloadInput>(read_cancel_transcription_model_download_input, json);
  };
  EXPECT_EQ(cancel(R"({"modelId":"m1"})"), Outcome(CancelTranscriptionModelDownloadInput{"m1"}));
  EXPECT_EQ(cancel("1"), Outcome(std::string("invalid type: integer `1`, expected struct "
                                          "CancelTranscriptionModelDownloadInput")));
  EXPECT_EQ(cancel("[]"), Outcome(std::string("invalid length 0, expected struct CancelTranscriptionModelDownloadInput "
                                           "with 1 element")));
}

}  // namespace
}  // namespace tavro::records
