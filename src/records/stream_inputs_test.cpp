/*
 * Checks the two stream readers with tables of JSON texts, each row paired with the record or the
 * exact error text it must produce. For the large config, one full set of values is written three
 * times, by key, by position and as a C++ record, and both JSON forms must equal the record. The
 * remaining rows vary one thing at a time: a wrong kind, a null, a missing key or an array of the
 * wrong length. A new config field has to be added to all three copies and to the array lengths.
 */
#include "records/stream_inputs.h"

#include <gtest/gtest.h>

#include "records/record_case.h"

namespace tavro::records {
namespace {

using namespace testing_support;

// Builds the tail of an array text. Each piece starts with its comma, so the result can follow a
// first element directly: nulls(2) is ",null,null", and "cpu" followed by nulls(50) makes 51
// elements. A count of 0 gives an empty text.
std::string nulls(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += ",null";
  return out;
}

// Every key with a value of its own, to prove each key fills its own member.
const std::string every_key =
    R"({"backend":"vulkan","pluginBackendDir":"t2","engine":"t3","tokensPath":"t4","encoderPath":"t5",)"
    R"("decoderPath":"t6","joinerPath":"t7","provider":"t8","numThreads":-9,"decodingMethod":"t10",)"
    R"("maxActivePaths":-11,"sampleRate":12,"featureDim":-13,"enableEndpoint":false,)"
    R"("rule1MinTrailingSilence":15.5,"rule2MinTrailingSilence":16.5,"rule3MinUtteranceLength":17.5,)"
    R"("whisperModelPath":"t18","language":"t19","useWhisperGpu":false,"whisperGpuDevice":-21,)"
    R"("whisperAudioCtx":22,"whisperMaxTokens":-23,"whisperTemperature":24.5,"whisperTemperatureInc":25.5,)"
    R"("whisperNoTimestamps":false,"whisperSingleSegment":true,"enableVad":false,"vadModelPath":"t29",)"
    R"("vadThreshold":30.5,"vadMinSpeechMs":-31,"vadMinSilenceMs":32,"vadSpeechPadMs":-33,)"
    R"("vadSamplesOverlap":34.5,"vadMaxSpeechDurationS":35.5,"dolphinModelPath":"t36",)"
    R"("qwen3ConvFrontendPath":"t37","qwen3EncoderPath":"t38","qwen3DecoderPath":"t39",)"
    R"("qwen3TokenizerPath":"t40","qwen3Hotwords":"t41","qwen3MaxTotalLen":42,"qwen3MaxNewTokens":-43,)"
    R"("qwen3Temperature":44.5,"qwen3TopP":45.5,"qwen3Seed":46,"enableProfiling":true,)"
    R"("asyncBufferCapacityMs":48,"partialDecodePolicy":"t49","partialDecodeIntervalMs":50,)"
    R"("partialDecodeBacklogMs":-51})";
// The same values as in every_key, without keys and in schema order. Leaving signs and the added
// .5 aside, the number in a value is its place counted from 1: "t10" is the tenth element, -31 the
// thirty-first and 45.5 the forty-fifth. Flags cannot carry a number and are just true or false,
// so count from a numbered neighbour to find them.
const std::string every_position =
    R"(["vulkan","t2","t3","t4","t5","t6","t7","t8",-9,"t10",-11,12,-13,false,15.5,16.5,17.5,"t18","t19",)"
    R"(false,-21,22,-23,24.5,25.5,false,true,false,"t29",30.5,-31,32,-33,34.5,35.5,"t36","t37","t38","t39",)"
    R"("t40","t41",42,-43,44.5,45.5,46,true,48,"t49",50,-51])";

// The record that both texts above must give. Designated initializers have to follow the
// declaration order of the struct, so moving a member there means moving it here. The float values
// end in .5, which binary floats hold exactly, so plain equality is enough. The backend is vulkan
// because cpu is the member's default and would hide a backend that was never filled.
StreamCreateConfig every_field() {
  return StreamCreateConfig{
      .backend = BackendType::vulkan,
      .plugin_backend_dir = "t2",
      .engine = "t3",
      .tokens_path = "t4",
      .encoder_path = "t5",
      .decoder_path = "t6",
      .joiner_path = "t7",
      .provider = "t8",
      .num_threads = -9,
      .decoding_method = "t10",
      .max_active_paths = -11,
      .sample_rate = 12,
      .feature_dim = -13,
      .enable_endpoint = false,
      .rule1_min_trailing_silence = 15.5f,
      .rule2_min_trailing_silence = 16.5f,
      .rule3_min_utterance_length = 17.5f,
      .whisper_model_path = "t18",
      .language = "t19",
      .use_whisper_gpu = false,
      .whisper_gpu_device = -21,
      .whisper_audio_ctx = 22,
      .whisper_max_tokens = -23,
      .whisper_temperature = 24.5f,
      .whisper_temperature_inc = 25.5f,
      .whisper_no_timestamps = false,
      .whisper_single_segment = true,
      .enable_vad = false,
      .vad_model_path = "t29",
      .vad_threshold = 30.5f,
      .vad_min_speech_ms = -31,
      .vad_min_silence_ms = 32,
      .vad_speech_pad_ms = -33,
      .vad_samples_overlap = 34.5f,
      .vad_max_speech_duration_s = 35.5f,
      .dolphin_model_path = "t36",
      .qwen3_conv_frontend_path = "t37",
      .qwen3_encoder_path = "t38",
      .qwen3_decoder_path = "t39",
      .qwen3_tokenizer_path = "t40",
      .qwen3_hotwords = "t41",
      .qwen3_max_total_len = 42,
      .qwen3_max_new_tokens = -43,
      .qwen3_temperature = 44.5f,
      .qwen3_top_p = 45.5f,
      .qwen3_seed = 46,
      .enable_profiling = true,
      .async_buffer_capacity_ms = 48,
      .partial_decode_policy = "t49",
      .partial_decode_interval_ms = 50,
      .partial_decode_backlog_ms = -51};
}

// ---- StreamCreateConfig ----

using CreateCase = RecordCase<StreamCreateConfig>;

class StreamCreateConfigArgument : public testing::TestWithParam<CreateCase> {};

TEST_P(StreamCreateConfigArgument, DecodesOrRejects) {
  const CreateCase& c = GetParam();
  // Equality covers the whole record, so a value that lands in a second member by mistake fails
  // the row as well as one that is lost.
  EXPECT_EQ((read_member<StreamCreateConfig>(read_stream_create_config, c.json)),
            c.expected);
}

// A bare {"backend":"cpu"} equals a default record, as does the 51-element array with 50 nulls.
// Length faults differ: 50 elements name the struct and its 51 fields, while 52 give "expected
// fewer elements in array". In array_of_nulls the length is right, but backend does not accept
// null. Keys are case-sensitive, and for "Backend" the error names the missing field, not the
// unfamiliar key. A wrong value wins over a missing field: {"numThreads":"4"} reports the i32
// fault although backend is absent too. An f32 field takes the integer 1 but not the text "0.9".
INSTANTIATE_TEST_SUITE_P(
    VantorStreamCreate, StreamCreateConfigArgument,
    testing::Values(
        CreateCase{"backend_only", R"({"backend":"cpu"})", StreamCreateConfig{}},
        CreateCase{"engine_null_is_none", R"({"backend":"cpu","engine":null})", StreamCreateConfig{}},
        CreateCase{"every_field_by_key", every_key, every_field()},
        CreateCase{"every_field_by_position", every_position, every_field()},
        CreateCase{"empty_object", "{}", std::string("missing field `backend`")},
        CreateCase{"capital_backend_key", R"({"Backend":"cpu"})", std::string("missing field `backend`")},
        CreateCase{"backend_null", R"({"backend":null})", std::string("invalid type: null, expected string or map")},
        CreateCase{"backend_unknown", R"({"backend":"metal"})",
                   std::string("unknown variant `metal`, expected one of `cpu`, `vulkan`, `apple`")},
        CreateCase{"value_fault_before_missing_backend", R"({"numThreads":"4"})",
                   std::string(R"(invalid type: string "4", expected i32)")},
        CreateCase{"negative_i32_and_integer_f32", R"({"backend":"cpu","numThreads":-1,"vadThreshold":1})",
                   StreamCreateConfig{.num_threads = -1, .vad_threshold = 1.0f}},
        CreateCase{"f32_rejects_text", R"({"backend":"cpu","qwen3TopP":"0.9"})",
                   std::string(R"(invalid type: string "0.9", expected f32)")},
        CreateCase{"flag_rejects_number", R"({"backend":"cpu","enableVad":1})",
                   std::string("invalid type: integer `1`, expected a boolean")},
        CreateCase{"array_of_fifty_one", R"(["cpu")" + nulls(50) + "]", StreamCreateConfig{}},
        CreateCase{"array_of_fifty", R"(["cpu")" + nulls(49) + "]",
                   std::string("invalid length 50, expected struct StreamCreateConfig with 51 elements")},
        CreateCase{"array_of_fifty_two", R"(["cpu")" + nulls(51) + "]",
                   std::string("invalid length 52, expected fewer elements in array")},
        CreateCase{"array_of_nulls", "[null" + nulls(50) + "]", std::string("invalid type: null, expected string or map")},
        CreateCase{"config_text", R"("cpu")",
                   std::string(R"(invalid type: string "cpu", expected struct StreamCreateConfig)")},
        CreateCase{"config_null", "null", std::string("invalid type: null, expected struct StreamCreateConfig")}),
    case_name<StreamCreateConfig>);

// ---- StreamAcceptWaveformInput ----

using WaveCase = RecordCase<StreamAcceptWaveformInput>;

class StreamAcceptWaveformArgument : public testing::TestWithParam<WaveCase> {};

TEST_P(StreamAcceptWaveformArgument, DecodesOrRejects) {
  const WaveCase& c = GetParam();
  // Exact comparison of samples works because the fractions used, 0.25 and 0.5, have exact float
  // values; a sample such as 0.1 would need its expected value written as a float too.
  EXPECT_EQ((read_member<StreamAcceptWaveformInput>(read_stream_accept_waveform_input, c.json)),
            c.expected);
}

// A null tryMode reads as none, while false is kept as a present value. An object with numeric
// keys, {"0":0.5}, is not taken for a list. When both required fields are missing, sampleRate is
// named because the schema declares it first; null in either one is a wrong kind, not an absence.
// The array form wants exactly three elements: two fail although the last is optional, and four
// fail with the message for arrays that are too long, even when the first three are valid.
INSTANTIATE_TEST_SUITE_P(
    VantorStreamAcceptWaveform, StreamAcceptWaveformArgument,
    testing::Values(
        WaveCase{"empty_samples", R"({"sampleRate":16000,"samples":[]})", StreamAcceptWaveformInput{.sample_rate = 16000}},
        WaveCase{"four_samples", R"({"sampleRate":16000,"samples":[0,1,-1,0.25]})",
                 StreamAcceptWaveformInput{.sample_rate = 16000, .samples = {0.0f, 1.0f, -1.0f, 0.25f}}},
        WaveCase{"try_mode_false", R"({"sampleRate":8000,"samples":[0.5],"tryMode":false})",
                 StreamAcceptWaveformInput{.sample_rate = 8000, .samples = {0.5f}, .try_mode = false}},
        WaveCase{"try_mode_null", R"({"sampleRate":8000,"samples":[],"tryMode":null})",
                 StreamAcceptWaveformInput{.sample_rate = 8000}},
        WaveCase{"samples_as_object", R"({"sampleRate":16000,"samples":{"0":0.5}})",
                 std::string("invalid type: map, expected a sequence")},
        WaveCase{"sample_null", R"({"sampleRate":16000,"samples":[0.5,null]})",
                 std::string("invalid type: null, expected f32")},
        WaveCase{"sample_text", R"({"sampleRate":16000,"samples":["0.5"]})",
                 std::string(R"(invalid type: string "0.5", expected f32)")},
        WaveCase{"only_samples", R"({"samples":[]})", std::string("missing field `sampleRate`")},
        WaveCase{"empty_object", "{}", std::string("missing field `sampleRate`")},
        WaveCase{"only_sample_rate", R"({"sampleRate":16000})", std::string("missing field `samples`")},
        WaveCase{"sample_rate_null", R"({"sampleRate":null,"samples":[]})", std::string("invalid type: null, expected i32")},
        WaveCase{"samples_null", R"({"sampleRate":1,"samples":null})", std::string("invalid type: null, expected a sequence")},
        WaveCase{"array_form", "[16000,[0.5],true]",
                 StreamAcceptWaveformInput{.sample_rate = 16000, .samples = {0.5f}, .try_mode = true}},
        WaveCase{"array_without_try_mode", "[16000,[0.5]]",
                 std::string("invalid length 2, expected struct StreamAcceptWaveformInput with 3 elements")},
        WaveCase{"array_of_four", "[16000,[0.5],null,1]", std::string("invalid length 4, expected fewer elements in array")},
        WaveCase{"input_null", "null", std::string("invalid type: null, expected struct StreamAcceptWaveformInput")}),
    case_name<StreamAcceptWaveformInput>);

}  // namespace
}  // namespace tavro::records
