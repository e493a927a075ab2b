#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "json/enumeration.h"
#include "json/value.h"

namespace tavro::records {

// The engine's compute back ends, in declaration order.
enum class BackendType : std::uint8_t { cpu, vulkan, apple };

// "Cpu", "Vulkan" or "Apple": how the engine binding writes the back end into its
// log lines. Never read.
std::string_view backend_type_log_name(BackendType backend);

// Reads one JSON value as a BackendType: the exact text "cpu", "vulkan" or "apple",
// or an object with one of them as its only key and null as its value.
std::expected<BackendType, std::string> read_backend_type(const json::Value& value);

// The argument `config` of "vantor_init". Only `backend` is required; every other
// field is none when left out or null, and texts are taken unchanged (the empty text
// is a given value).
struct InitConfig {
  BackendType backend = BackendType::cpu;
  std::optional<std::string> plugin_backend_dir;
  std::optional<std::string> whisper_model_path;
  std::optional<std::string> segmentation_model_path;
  std::optional<std::string> embedding_model_path;
  std::optional<std::string> language;
  std::optional<std::int32_t> num_speakers;
  std::optional<std::string> vad_model_path;
  std::optional<bool> speaker_post;
  std::optional<bool> use_whisper_gpu;
  std::optional<std::string> punctuation_model_path;
  std::optional<std::int32_t> punctuation_threads;
  std::optional<std::string> punctuation_onnx_provider;
  std::optional<bool> enable_punctuation;

  friend bool operator==(const InitConfig&, const InitConfig&) = default;
};

// Value reading of an InitConfig (object form, or an array of exactly 14 elements).
std::expected<InitConfig, std::string> read_init_config(const json::Value& value);

}  // namespace tavro::records

template <>
struct tavro::json::EnumNames<tavro::records::BackendType> {
  static constexpr std::array<std::string_view, 3> names{"cpu", "vulkan", "apple"};
};
