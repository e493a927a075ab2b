/*
 * Works out from the opening lines of a file which model it describes. Both readers get a bounded
 * line stream from manifest_start and compare lines once trailing blanks are gone. The speech
 * reader then lays key=value lines over the Debian defaults and checks the parts on disk, while
 * the runtime reader needs just two lines.
 */
#include "model_files.h"

#include <optional>
#include <sstream>

#include "regular_file.h"

namespace vantor {
namespace {

constexpr std::string_view kSpeechMagic = "vantor-model 1";
constexpr std::string_view kRuntimeMagic = "vantor-runtime-model 1";
// Counts the lines after the magic, blanks and comments included; a setting further down is
// ignored without an error.
constexpr std::size_t kMaxManifestLines = 64;

// Strips the end only: "backend=tone \r" becomes "backend=tone", but a leading space stays in the
// key, which then matches nothing.
std::string trim_line(std::string line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
  return line;
}

// The start of a model file, as lines; none when it is not a regular file.
std::optional<std::istringstream> manifest_start(const std::filesystem::path& path) {
  auto start = read_regular_file(path, kManifestReadBytes, Oversize::read_start);
  if (!start) return std::nullopt;
  return std::istringstream(std::move(*start));
}

bool names_regular_file(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

PocketsphinxModel debian_english_model() {
  const std::filesystem::path root = "/usr/share/pocketsphinx/model/en-us";
  return {root / "en-us", root / "en-us.lm.bin", root / "cmudict-en-us.dict"};
}

std::expected<SpeechModel, std::string> read_speech_model(const std::filesystem::path& path) {
  auto start = manifest_start(path);
  if (!start) return std::unexpected("cannot open model file " + path.string());
  std::istringstream& in = *start;
  std::string line;
  if (!std::getline(in, line) || trim_line(line) != kSpeechMagic)
    return std::unexpected("not a model manifest: " + path.string());

  std::string backend;
  PocketsphinxModel ps = debian_english_model();
  const std::filesystem::path base = path.parent_path();
  for (std::size_t n = 0; n < kMaxManifestLines && std::getline(in, line); ++n) {
    line = trim_line(line);
    // Splits at the first '=', so a value may contain more of them; when a key repeats, the last
    // line wins.
    const auto eq = line.find('=');
    if (line.empty() || line.front() == '#' || eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const std::filesystem::path value = base / line.substr(eq + 1);  // an absolute value replaces base
    if (key == "backend") backend = line.substr(eq + 1);
    else if (key == "acoustic-model") ps.acoustic_model = value;
    else if (key == "language-model") ps.language_model = value;
    else if (key == "dictionary") ps.dictionary = value;
  }
  // Returns before the part checks, so a tone manifest loads without any pocketsphinx files
  // installed.
  if (backend == "tone") return ToneModel{};
  if (backend != "pocketsphinx") return std::unexpected("unknown backend '" + backend + "' in " + path.string());
  // Existence is all that is asked of the acoustic model, which may be a folder.
  for (const auto& part : {ps.acoustic_model, ps.language_model, ps.dictionary}) {
    std::error_code ec;
    if (!std::filesystem::exists(part, ec)) return std::unexpected("model part missing: " + part.string());
  }
  // pocketsphinx reads these two whole: a device or a pipe would never end.
  for (const auto& part : {ps.language_model, ps.dictionary})
    if (!names_regular_file(part)) return std::unexpected("model part is not a regular file: " + part.string());
  return ps;
}

bool is_runtime_model(const std::filesystem::path& path, std::string_view kind) {
  auto start = manifest_start(path);
  std::string magic, kind_line;
  // The null test must come first, as the reads dereference start; a one-line file yields false.
  if (!start || !std::getline(*start, magic) || !std::getline(*start, kind_line)) return false;
  return trim_line(magic) == kRuntimeMagic && trim_line(kind_line) == "kind=" + std::string(kind);
}

}  // namespace vantor
