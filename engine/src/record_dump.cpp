/*
 * Compares a configuration record with one freshly filled with the engine's defaults and appends
 * the result to a file as a line of JSON. The offset tables say where the fields lie; describe()
 * reads each one through its offset, marks its bytes as covered, and then reports the differing
 * bytes that no field covers. A run request has no defaults to compare with, so its line holds
 * just its two paths. The file is opened and closed for each line, so no state is kept between
 * records.
 */
#include "record_dump.h"

#include "config_defaults.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <span>
#include <vector>

namespace vantor {
namespace {

enum class Type { text, i32, f32 };
// The offset counts bytes from the record's start and the type decides how many are read there, so
// an entry has to change together with the record's binary layout.
struct Field {
  const char* name;
  std::size_t offset;
  Type type;
};

constexpr Field kConfigFields[] = {
    {"whisperModelPath", 8, Type::text},       {"segmentationModelPath", 24, Type::text},
    {"embeddingModelPath", 32, Type::text},    {"language", 40, Type::text},
    {"numSpeakers", 48, Type::i32},            {"useWhisperGpu", 80, Type::i32},
    {"speakerPost", 88, Type::i32},            {"vadModelPath", 176, Type::text},
    {"punctuationModelPath", 264, Type::text}, {"punctuationThreads", 272, Type::i32},
    {"punctuationOnnxProvider", 280, Type::text}, {"enablePunctuation", 288, Type::i32},
};

// Gaps between entries count as engine bytes: numThreads ends at byte 51 and decodingMethod starts
// at 56, so a difference in bytes 52 to 55 is reported by offset, not by name. The order of the
// entries is also the order of the keys in the output.
constexpr Field kStreamFields[] = {
    {"engine", 0, Type::text}, {"tokensPath", 8, Type::text}, {"encoderPath", 16, Type::text},
    {"decoderPath", 24, Type::text}, {"joinerPath", 32, Type::text}, {"provider", 40, Type::text},
    {"numThreads", 48, Type::i32}, {"decodingMethod", 56, Type::text}, {"maxActivePaths", 64, Type::i32},
    {"sampleRate", 68, Type::i32}, {"featureDim", 72, Type::i32}, {"enableEndpoint", 76, Type::i32},
    {"rule1MinTrailingSilence", 80, Type::f32}, {"rule2MinTrailingSilence", 84, Type::f32},
    {"rule3MinUtteranceLength", 88, Type::f32}, {"whisperModelPath", 96, Type::text},
    {"language", 104, Type::text}, {"useWhisperGpu", 112, Type::i32}, {"whisperGpuDevice", 116, Type::i32},
    {"whisperAudioCtx", 120, Type::i32}, {"whisperMaxTokens", 124, Type::i32},
    {"whisperTemperature", 128, Type::f32}, {"whisperTemperatureInc", 132, Type::f32},
    {"whisperNoTimestamps", 136, Type::i32}, {"whisperSingleSegment", 140, Type::i32},
    {"enableVad", 144, Type::i32}, {"vadModelPath", 152, Type::text}, {"vadThreshold", 160, Type::f32},
    {"vadMinSpeechMs", 164, Type::i32}, {"vadMinSilenceMs", 168, Type::i32}, {"vadSpeechPadMs", 172, Type::i32},
    {"vadSamplesOverlap", 176, Type::f32}, {"vadMaxSpeechDurationS", 180, Type::f32},
    {"dolphinModelPath", 184, Type::text}, {"qwen3ConvFrontendPath", 192, Type::text},
    {"qwen3EncoderPath", 200, Type::text}, {"qwen3DecoderPath", 208, Type::text},
    {"qwen3TokenizerPath", 216, Type::text}, {"qwen3Hotwords", 224, Type::text},
    {"qwen3MaxTotalLen", 232, Type::i32}, {"qwen3MaxNewTokens", 236, Type::i32},
    {"qwen3Temperature", 240, Type::f32}, {"qwen3TopP", 244, Type::f32}, {"qwen3Seed", 248, Type::i32},
    {"enableProfiling", 252, Type::i32}, {"asyncBufferCapacityMs", 256, Type::i32},
    {"partialDecodePolicy", 264, Type::text}, {"partialDecodeIntervalMs", 272, Type::i32},
    {"partialDecodeBacklogMs", 276, Type::i32},
};

std::size_t width(Type t) { return t == Type::text ? sizeof(const char*) : 4; }

// Copies the bytes instead of casting the pointer, which keeps the read within the aliasing rules
// and asks for no alignment.
template <typename T>
T read_at(const unsigned char* base, std::size_t offset) {
  T v;
  std::memcpy(&v, base + offset, sizeof v);
  return v;
}

// Both records must hold `size` bytes and each field must end within them, since the reads and the
// coverage marks go by offset alone.
nlohmann::ordered_json describe(const char* record, std::span<const Field> fields, const unsigned char* got,
                                const unsigned char* defaults, std::size_t size) {
  nlohmann::ordered_json line;
  line["record"] = record;
  std::vector<bool> covered(size, false);
  nlohmann::ordered_json changed = nlohmann::ordered_json::array();
  for (const Field& f : fields) {
    for (std::size_t i = 0; i < width(f.type); ++i) covered[f.offset + i] = true;
    switch (f.type) {
      case Type::text: {
        const char* p = read_at<const char*>(got, f.offset);
        // Building a JSON string from a null pointer would be undefined, so null is chosen
        // explicitly. Any other pointer must lead to a null-terminated text.
        line[f.name] = p ? nlohmann::ordered_json(p) : nlohmann::ordered_json(nullptr);
        break;
      }
      case Type::i32: line[f.name] = read_at<std::int32_t>(got, f.offset); break;
      // JSON numbers are held as double, so 0.1f comes out as 0.10000000149011612.
      case Type::f32: line[f.name] = read_at<float>(got, f.offset); break;
    }
    // Raw bytes are compared, so 0.0f and -0.0f count as different although == calls them equal.
    if (std::memcmp(got + f.offset, defaults + f.offset, width(f.type)) != 0) changed.push_back(f.name);
  }
  nlohmann::ordered_json engine_bytes = nlohmann::ordered_json::array();
  for (std::size_t i = 0; i < size; ++i)
    if (!covered[i] && got[i] != defaults[i]) engine_bytes.push_back(i);
  line["changedFields"] = std::move(changed);
  line["changedEngineBytes"] = std::move(engine_bytes);
  return line;
}

void append_line(const std::string& file, const nlohmann::ordered_json& line) {
  // With the default handler dump() throws on text that is not valid UTF-8; this one puts U+FFFD
  // in its place. The indent of -1 keeps the record on one line, and line breaks inside a text are
  // escaped.
  const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  // A file that cannot be opened drops the record silently; the caller is not told.
  if (fd < 0) return;
  [[maybe_unused]] auto written = ::write(fd, text.data(), text.size());
  ::close(fd);
}

}  // namespace

void dump_config(const std::string& file, const VantorConfig& cfg) {
  VantorConfig defaults{};
  fill_config_defaults(defaults);
  append_line(file, describe("VantorConfig", kConfigFields, reinterpret_cast<const unsigned char*>(&cfg),
                             reinterpret_cast<const unsigned char*>(&defaults), sizeof cfg));
}

void dump_stream_config(const std::string& file, const VantorStreamConfig& cfg) {
  VantorStreamConfig defaults{};
  fill_stream_config_defaults(defaults);
  append_line(file, describe("VantorStreamConfig", kStreamFields, reinterpret_cast<const unsigned char*>(&cfg),
                             reinterpret_cast<const unsigned char*>(&defaults), sizeof cfg));
}

void dump_run_request(const std::string& file, const VantorRunRequest& req) {
  nlohmann::ordered_json line;
  line["record"] = "VantorRunRequest";
  line["audioPath"] = req.audio_path ? nlohmann::ordered_json(req.audio_path) : nlohmann::ordered_json(nullptr);
  line["jsonPath"] = req.json_path ? nlohmann::ordered_json(req.json_path) : nlohmann::ordered_json(nullptr);
  append_line(file, line);
}

}  // namespace vantor
