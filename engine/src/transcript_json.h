#pragma once
// The JSON texts the engine hands back. Times are seconds rounded to the
// millisecond.
//
// Batch data: {"language":…, "segments":[{"id":"segment-1","start","end",
//   "text","speaker","words":[{"start","end","text","speaker"}]}]}
// Batch diarization: {"speakers":<count>,"turns":[{"start","end","speaker"}]}
// Stream detail: {"confirmed_segments":[…],"unconfirmed_segments":[…],
//   "confirmed_text":…,"live_text":…}, segments as {"id","start","end",
//   "speaker","text"}.
#include <string>
#include <vector>

#include "transcript.h"

namespace vantor {

std::string batch_data_json(const std::vector<Segment>& segments, const std::string& language);
std::string batch_diarization_json(const std::vector<Segment>& segments);

struct StreamView {
  std::vector<Segment> confirmed;
  std::vector<Segment> unconfirmed;
  int segment_id = 0;  // number of the current stretch (resets so far)
};
std::string stream_detail_json(const StreamView& view, Script script);
// The text of the current stretch: the confirmed and then the live words.
std::string stream_text(const StreamView& view, Script script);

}  // namespace vantor
