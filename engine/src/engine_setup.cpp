/*
 * Checks a request's model files and builds the recogniser and output choices from it. The cheaper
 * file checks run first and the first failure is returned, so a wrong runtime model is refused
 * before the speech model is read. Without a model path the default English model is used.
 */
#include "engine_setup.h"

#include <algorithm>

#include "model_files.h"
#include "tone_recognizer.h"
#include "vantor_abi.h"

namespace vantor {
namespace {

// The C interface may pass null or "" for a text left out, and both count as absent.
bool given(const char* text) { return text != nullptr && *text != '\0'; }

std::unexpected<SetupFailure> invalid_model(std::string reason) {
  return std::unexpected(SetupFailure{VANTOR_INVALID_MODEL, std::move(reason)});
}

}  // namespace

std::expected<EngineSetup, SetupFailure> make_engine_setup(const EngineRequest& request) {
  const struct {
    const char* path;
    const char* kind;
  } runtime_files[] = {{request.vad_model_path, "vad"},
                       {request.segmentation_model_path, "segmentation"},
                       {request.embedding_model_path, "embedding"},
                       {request.punctuation_model_path, "punctuation"}};
  for (const auto& f : runtime_files)
    if (given(f.path) && !is_runtime_model(f.path, f.kind))
      return invalid_model(std::string("not a ") + f.kind + " model: " + f.path);
  if (request.require_vad_model && !given(request.vad_model_path)) return invalid_model("voice activity model missing");
  if (request.enable_punctuation && !given(request.punctuation_model_path))
    return invalid_model("punctuation enabled without a punctuation model");

  EngineSetup setup;
  setup.language = given(request.language) ? request.language : "en";
  setup.script = script_of_language(setup.language);
  setup.punctuate = request.enable_punctuation;
  // Negative counts become 0, which also means find out: -1 gives 0, while 3 stays 3.
  setup.speakers.num_speakers = std::max(0, request.num_speakers);
  setup.speakers.merge_short_turns = request.speaker_post;

  // This choice stands only when no path is given. A given path that cannot be read is an error
  // and does not fall back to it.
  SpeechModel model = debian_english_model();
  if (given(request.model_path)) {
    auto read = read_speech_model(request.model_path);
    if (!read) return invalid_model(read.error());
    model = *read;
  }
  if (std::holds_alternative<ToneModel>(model)) {
    // Only the tone recogniser is given the script. The other is built from its model alone,
    // whatever language was asked for.
    setup.recognizer = make_tone_recognizer(setup.script);
    return setup;
  }
  auto recognizer = make_pocketsphinx_recognizer(std::get<PocketsphinxModel>(model));
  if (!recognizer) return invalid_model(recognizer.error());
  setup.recognizer = std::move(*recognizer);
  return setup;
}

}  // namespace vantor
