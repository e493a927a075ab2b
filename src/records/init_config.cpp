/*
 * Describes the init argument to the JSON codec and reads it from an already parsed value. With no
 * text at hand, the error messages carry no line or column.
 */
#include "records/init_config.h"

#include "json/codec.h"

namespace tavro::json {

template <>
struct RecordSchema<records::InitConfig> {
  using R = records::InitConfig;
  static constexpr std::string_view name = "InitConfig";
  // The order gives each field's position in the array form, so a new entry also changes the
  // required element count.
  static constexpr auto fields = std::tuple{
      required_field("backend", &R::backend),
      optional_field("pluginBackendDir", &R::plugin_backend_dir),
      optional_field("whisperModelPath", &R::whisper_model_path),
      optional_field("segmentationModelPath", &R::segmentation_model_path),
      optional_field("embeddingModelPath", &R::embedding_model_path),
      optional_field("language", &R::language),
      optional_field("numSpeakers", &R::num_speakers),
      optional_field("vadModelPath", &R::vad_model_path),
      optional_field("speakerPost", &R::speaker_post),
      optional_field("useWhisperGpu", &R::use_whisper_gpu),
      optional_field("punctuationModelPath", &R::punctuation_model_path),
      optional_field("punctuationThreads", &R::punctuation_threads),
      optional_field("punctuationOnnxProvider", &R::punctuation_onnx_provider),
      optional_field("enablePunctuation", &R::enable_punctuation),
  };
};

}  // namespace tavro::json

namespace tavro::records {

std::string_view backend_type_log_name(BackendType backend) {
  switch (backend) {
    case BackendType::cpu: return "Cpu";
    case BackendType::vulkan: return "Vulkan";
    // Leaves the switch so that the function ends in a return on every path; a number outside the
    // enumerators would give "Apple" too.
    case BackendType::apple: break;
  }
  return "Apple";
}

std::expected<BackendType, std::string> read_backend_type(const json::Value& value) {
  // The accepted texts come from EnumNames in the header, whose order has to match the
  // enumerators.
  return json::read_as<BackendType>(value);
}

std::expected<InitConfig, std::string> read_init_config(const json::Value& value) {
  return json::read_as<InitConfig>(value);
}

}  // namespace tavro::records
