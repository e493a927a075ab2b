#pragma once
// One batch transcription through a loaded engine library, as the
// benchmarks run it: the defaults changed by `edit`, one vantor_run timed
// by a CPU meter, the handle finalised.
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "bindings/vantor_sys/symbol_table.h"
#include "cpu_meter.h"

namespace wer {

struct BatchReply {
  std::string data, diarization;
  Cost cost;
};

// Throws std::runtime_error when the engine refuses the configuration or the file.
BatchReply run_library_batch(const tavro::vantor_sys::VantorEntryPoints& e, const std::string& path,
                             const std::function<void(VantorConfig&)>& edit = {});

// The peer build of the library that VANTOR_PEER_LIBRARY names (the engine
// before a change), measured beside the built one in the same run: none when
// the variable is unset or empty, the loader's text when it cannot be loaded.
std::expected<std::optional<tavro::vantor_sys::VantorEntryPoints>, std::string> load_peer_library();

}  // namespace wer
