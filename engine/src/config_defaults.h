#pragma once
// The engine's defaults for its configuration records, and what it reads
// back out of them.
#include "engine_setup.h"
#include "vantor_abi.h"

namespace vantor {

// Overwrites the whole record with the defaults (texts point at static text).
void fill_config_defaults(VantorConfig& cfg);
void fill_stream_config_defaults(VantorStreamConfig& cfg);

// The recogniser choices a record asks for; the texts stay the caller's.
EngineRequest engine_request_from(const VantorConfig& cfg);
EngineRequest engine_request_from(const VantorStreamConfig& cfg);

}  // namespace vantor
