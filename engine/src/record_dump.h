#pragma once
// The test hook that shows what the program wrote into the records: one JSON
// line per record, appended to a file. Each line names the record, every
// field by its configuration name with its value (texts as text or null),
// "changedFields" (fields that differ from the engine defaults, a text
// counting as changed when its pointer differs) and "changedEngineBytes"
// (offsets of bytes outside the program's fields that differ from what the
// defaults wrote).
#include <string>

#include "vantor_abi.h"

namespace vantor {

void dump_config(const std::string& file, const VantorConfig& cfg);
void dump_stream_config(const std::string& file, const VantorStreamConfig& cfg);
void dump_run_request(const std::string& file, const VantorRunRequest& req);

}  // namespace vantor
