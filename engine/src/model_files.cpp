#include "model_files.h"

#include <fstream>

namespace vantor {
namespace {

constexpr std::string_view kSpeechMagic = "vantor-model 1";
constexpr std::string_view kRuntimeMagic = "vantor-runtime-model 1";
constexpr std::size_t kMaxManifestLines = 64;

std::string trim_line(std::string line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
  return line;
}

}  // namespace

PocketsphinxModel debian_english_model() {
  const std::filesystem::path root = "/usr/share/pocketsphinx/model/en-us";
  return {root / "en-us", root / "en-us.lm.bin", root / "cmudict-en-us.dict"};
}

std::expected<SpeechModel, std::string> read_speech_model(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) return std::unexpected("cannot open model file " + path.string());
  std::string line;
  if (!std::getline(in, line) || trim_line(line) != kSpeechMagic)
    return std::unexpected("not a model manifest: " + path.string());

  std::string backend;
  PocketsphinxModel ps = debian_english_model();
  const std::filesystem::path base = path.parent_path();
  for (std::size_t n = 0; n < kMaxManifestLines && std::getline(in, line); ++n) {
    line = trim_line(line);
    const auto eq = line.find('=');
    if (line.empty() || line.front() == '#' || eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const std::filesystem::path value = base / line.substr(eq + 1);  // an absolute value replaces base
    if (key == "backend") backend = line.substr(eq + 1);
    else if (key == "acoustic-model") ps.acoustic_model = value;
    else if (key == "language-model") ps.language_model = value;
    else if (key == "dictionary") ps.dictionary = value;
  }
  if (backend == "tone") return ToneModel{};
  if (backend != "pocketsphinx") return std::unexpected("unknown backend '" + backend + "' in " + path.string());
  for (const auto& part : {ps.acoustic_model, ps.language_model, ps.dictionary}) {
    std::error_code ec;
    if (!std::filesystem::exists(part, ec)) return std::unexpected("model part missing: " + part.string());
  }
  return ps;
}

bool is_runtime_model(const std::filesystem::path& path, std::string_view kind) {
  std::ifstream in(path);
  std::string magic, kind_line;
  if (!in || !std::getline(in, magic) || !std::getline(in, kind_line)) return false;
  return trim_line(magic) == kRuntimeMagic && trim_line(kind_line) == "kind=" + std::string(kind);
}

}  // namespace vantor
