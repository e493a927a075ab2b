/*
 * Checks how the init argument is decoded from a parsed JSON value and which message each rejected
 * form gives. The table's cases go through read_member, which parses the text first and then calls
 * the reader, so the expected reasons are the reader's own and have no position. A last test
 * covers the back end alone, both its accepted texts and its log names.
 */
#include "records/init_config.h"

#include <gtest/gtest.h>

#include "records/record_case.h"

namespace tavro::records {
namespace {

using namespace testing_support;
using Case = RecordCase<InitConfig>;

// Shared ending of the unknown-variant messages. It lists the names in enumerator order, so a new
// back end changes it.
const std::string backends = "expected one of `cpu`, `vulkan`, `apple`";

// Puts a comma before each null so that the result can follow a first array element directly:
// nulls(2) gives ",null,null", and nulls(0) gives nothing.
std::string nulls(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += ",null";
  return out;
}

class InitConfigArgument : public testing::TestWithParam<Case> {};

TEST_P(InitConfigArgument, DecodesOrRejects) {
  const Case& c = GetParam();
  // Compares record or reason in one step. A case whose text is not valid JSON fails inside
  // read_member as well, so a typing slip in the table cannot pass for a reader's rejection.
  EXPECT_EQ((read_member<InitConfig>(read_init_config, c.json)), c.expected);
}

// Cases that leave out the back end in the expected record rely on its default, cpu. A wrong value
// is reported before a missing field, and a faulty back end before a faulty language even when the
// language stands first in the text. 2147483648 is one above the i32 maximum and fails by value,
// while 2.0 fails by type although it is whole. For arrays, "cpu" plus 13 nulls makes the required
// 14; one fewer and one more give different messages. An array of 14 nulls has the right length
// but fails at its first element, since the back end may not be null.
INSTANTIATE_TEST_SUITE_P(
    VantorInit, InitConfigArgument,
    testing::Values(
        Case{"backend_only", R"({"backend":"vulkan"})", InitConfig{.backend = BackendType::vulkan}},
        Case{"language_null_is_none", R"({"backend":"vulkan","language":null})",
             InitConfig{.backend = BackendType::vulkan}},
        Case{"language_empty_is_given", R"({"backend":"vulkan","language":""})",
             InitConfig{.backend = BackendType::vulkan, .language = ""}},
        Case{"every_field",
             R"({"backend":"apple","pluginBackendDir":"p","whisperModelPath":"w","segmentationModelPath":"s",)"
             R"("embeddingModelPath":"e","language":"de","numSpeakers":2,"vadModelPath":"v","speakerPost":true,)"
             R"("useWhisperGpu":false,"punctuationModelPath":"pm","punctuationThreads":4,)"
             R"("punctuationOnnxProvider":"cpu","enablePunctuation":true})",
             InitConfig{.backend = BackendType::apple, .plugin_backend_dir = "p", .whisper_model_path = "w",
                        .segmentation_model_path = "s", .embedding_model_path = "e", .language = "de",
                        .num_speakers = 2, .vad_model_path = "v", .speaker_post = true, .use_whisper_gpu = false,
                        .punctuation_model_path = "pm", .punctuation_threads = 4, .punctuation_onnx_provider = "cpu",
                        .enable_punctuation = true}},
        Case{"empty_object", "{}", std::string("missing field `backend`")},
        Case{"capital_backend_key", R"({"Backend":"cpu"})", std::string("missing field `backend`")},
        Case{"backend_capitalised", R"({"backend":"Vulkan"})", std::string("unknown variant `Vulkan`, " + backends)},
        Case{"backend_upper_case", R"({"backend":"CPU"})", std::string("unknown variant `CPU`, " + backends)},
        Case{"backend_unknown", R"({"backend":"gpu"})", std::string("unknown variant `gpu`, " + backends)},
        Case{"backend_null", R"({"backend":null})", std::string("invalid type: null, expected string or map")},
        Case{"backend_single_member_object", R"({"backend":{"apple":null}})", InitConfig{.backend = BackendType::apple}},
        Case{"backend_member_value_one", R"({"backend":{"apple":1}})",
             std::string("invalid type: integer `1`, expected unit")},
        Case{"backend_empty_object", R"({"backend":{}})",
             std::string("invalid value: map, expected map with a single key")},
        Case{"backend_two_members", R"({"backend":{"cpu":null,"apple":null}})",
             std::string("invalid value: map, expected map with a single key")},
        Case{"backend_fault_before_later_key", R"({"language":5,"backend":"gpu"})",
             std::string("unknown variant `gpu`, " + backends)},
        Case{"value_fault_before_missing_backend", R"({"numSpeakers":"2"})",
             std::string(R"(invalid type: string "2", expected i32)")},
        Case{"num_speakers_negative", R"({"backend":"cpu","numSpeakers":-1})", InitConfig{.num_speakers = -1}},
        Case{"num_speakers_fraction", R"({"backend":"cpu","numSpeakers":2.0})",
             std::string("invalid type: floating point `2.0`, expected i32")},
        Case{"num_speakers_beyond_i32", R"({"backend":"cpu","numSpeakers":2147483648})",
             std::string("invalid value: integer `2147483648`, expected i32")},
        Case{"flag_one", R"({"backend":"cpu","enablePunctuation":1})",
             std::string("invalid type: integer `1`, expected a boolean")},
        Case{"flag_text", R"({"backend":"cpu","enablePunctuation":"true"})",
             std::string(R"(invalid type: string "true", expected a boolean)")},
        Case{"extra_nested_key_ignored", R"({"backend":"cpu","extra":[[{"a":[]}],{"b":{}}]})", InitConfig{}},
        Case{"array_of_fourteen", R"(["cpu")" + nulls(13) + "]", InitConfig{}},
        Case{"array_of_thirteen", R"(["cpu")" + nulls(12) + "]",
             std::string("invalid length 13, expected struct InitConfig with 14 elements")},
        Case{"array_of_fifteen", R"(["cpu")" + nulls(14) + "]",
             std::string("invalid length 15, expected fewer elements in array")},
        Case{"array_of_nulls", "[null" + nulls(13) + "]", std::string("invalid type: null, expected string or map")},
        Case{"config_text", R"("cpu")", std::string(R"(invalid type: string "cpu", expected struct InitConfig)")},
        Case{"config_number", "1", std::string("invalid type: integer `1`, expected struct InitConfig")},
        Case{"config_flag", "false", std::string("invalid type: boolean `false`, expected struct InitConfig")},
        Case{"config_null", "null", std::string("invalid type: null, expected struct InitConfig")}),
    case_name<InitConfig>);

// Keeps the two spellings of a back end apart: lower case is what the reader accepts, while the
// capitalised form is for logs and is rejected as input, as the table's "Vulkan" case shows.
TEST(BackendType, ReadsTheThreeTextsAndNamesThemForLogs) {
  const std::pair<const char*, BackendType> cases[] = {
      {R"("cpu")", BackendType::cpu}, {R"("vulkan")", BackendType::vulkan}, {R"("apple")", BackendType::apple}};
  for (const auto& [text, expected] : cases) {
    auto value = json::parse_value(text);
    // Stops the test here if parsing failed, because the next line dereferences the value.
    ASSERT_TRUE(value);
    // An error result compares unequal to the enumerator, so this checks success and value
    // together.
    EXPECT_EQ(read_backend_type(*value), expected);
  }
  EXPECT_EQ(backend_type_log_name(BackendType::cpu), "Cpu");
  EXPECT_EQ(backend_type_log_name(BackendType::vulkan), "Vulkan");
  EXPECT_EQ(backend_type_log_name(BackendType::apple), "Apple");
  // The text is valid JSON, so parsing succeeds and the rejection comes from the enumeration
  // reader. The message is spelled out in full here, independent of the shared ending above.
  auto gpu = json::parse_value(R"("gpu")");
  ASSERT_TRUE(gpu);
  EXPECT_EQ(read_backend_type(*gpu).error(), "unknown variant `gpu`, expected one of `cpu`, `vulkan`, `apple`");
}

}  // namespace
}  // namespace tavro::records
