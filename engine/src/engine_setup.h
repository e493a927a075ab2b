#pragma once
// Turns the configuration a batch engine or a stream is created with into a
// ready recogniser and the choices that shape its output.
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "recognizer.h"
#include "speaker_clustering.h"
#include "transcript.h"

namespace vantor {

struct EngineRequest {
  const char* model_path = nullptr;  // null: Debian's English pocketsphinx model
  const char* language = nullptr;
  const char* vad_model_path = nullptr;
  const char* segmentation_model_path = nullptr;
  const char* embedding_model_path = nullptr;
  const char* punctuation_model_path = nullptr;
  bool enable_punctuation = false;
  bool require_vad_model = false;
  int num_speakers = -1;  // above 0: exactly that many speakers; otherwise found out
  bool speaker_post = true;  // turns too short to be a speaker's go to a neighbour
  bool streaming = false;  // partial results wanted while an utterance runs
};

struct EngineSetup {
  std::unique_ptr<Recognizer> recognizer;
  std::string language;  // the language asked for, "en" when none
  Script script = Script::latin;
  bool punctuate = false;
  SpeakerSettings speakers;
};

struct SetupFailure {
  std::int32_t code;
  std::string reason;
};

// Checks every given runtime model file (each must be a runtime model of its
// kind), reads the speech model and builds its recogniser. Punctuation needs
// a punctuation model. Every refusal is VANTOR_INVALID_MODEL with a reason.
std::expected<EngineSetup, SetupFailure> make_engine_setup(const EngineRequest& request);

}  // namespace vantor
