#pragma once
// The files the engine is configured with. A speech model file is a small
// text manifest whose first line is "vantor-model 1"; its "backend=" line
// picks the recogniser ("pocketsphinx" or "tone") and, for pocketsphinx, the
// "acoustic-model=", "language-model=" and "dictionary=" lines name the model
// parts (relative paths are taken from the manifest's folder; missing lines
// fall back to Debian's English model). A runtime model file (voice activity,
// segmentation, embedding, punctuation) is a text file whose first two lines
// are "vantor-runtime-model 1" and "kind=<kind>".
//
// Only regular files are read (a device, a pipe or a folder given as a model
// path is refused, never read), and of each only its first
// kManifestReadBytes: a manifest is a few hundred bytes, so a file of any size
// (real model weights of several GB included) is judged by its start and
// never read whole. The language model and dictionary a manifest names must be
// regular files too, since pocketsphinx reads them whole.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include "pocketsphinx_recognizer.h"

namespace vantor {

inline constexpr std::size_t kManifestReadBytes = 64 * 1024;

struct ToneModel {};
using SpeechModel = std::variant<PocketsphinxModel, ToneModel>;

// Debian's English pocketsphinx model, the default speech model.
PocketsphinxModel debian_english_model();

// Reads a speech model manifest. Fails with a reason when the file is
// missing, is not a manifest, names an unknown back end, or names
// pocketsphinx parts that do not exist.
std::expected<SpeechModel, std::string> read_speech_model(const std::filesystem::path& path);

// True when `path` is a runtime model file of the given kind ("vad",
// "segmentation", "embedding" or "punctuation").
bool is_runtime_model(const std::filesystem::path& path, std::string_view kind);

}  // namespace vantor
