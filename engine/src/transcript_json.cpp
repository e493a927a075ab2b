/*
 * Turns finished segments into compact JSON text for batch results and for a stream's current
 * state. Batch texts are put together by hand from small dumped pieces, while the stream detail is
 * built as one document. Both go through the same rounding and dumping helpers, so times and text
 * come out alike in each.
 */
#include "transcript_json.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <set>

namespace vantor {
namespace {

using Json = nlohmann::ordered_json;

// Rounds to the nearest millisecond, halves away from zero: 0.1234 becomes 123.4, then 123, then
// 0.123.
double seconds(double s) { return std::round(s * 1000.0) / 1000.0; }

// Indent -1 gives the compact form and false keeps non-ASCII text unescaped. With the replace
// handler, invalid UTF-8 in a word becomes a replacement character instead of making dump throw.
std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

Json stream_segments(const std::vector<Segment>& segments, const char* prefix, int segment_id) {
  Json list = Json::array();
  int n = 0;
  for (const Segment& s : segments) {
    // Ids count from 1 within each list, so prefix "c" and segment_id 2 give "c2-1", "c2-2". The
    // prefix keeps confirmed and unconfirmed ids apart.
    list.push_back({{"id", std::string(prefix) + std::to_string(segment_id) + "-" + std::to_string(++n)},
                    {"start", seconds(s.start)},
                    {"end", seconds(s.end)},
                    {"speaker", s.speaker},
                    {"text", s.text}});
  }
  return list;
}

}  // namespace

// Written a segment at a time, so a long recording's transcript is never
// held as a document besides its text: the text is what the compact form of
// the whole document would be.
std::string batch_data_json(const std::vector<Segment>& segments, const std::string& language) {
  // The language is dumped as a JSON string, so quotes or backslashes in it are escaped.
  std::string out = R"({"language":)" + dump(Json(language)) + R"(,"segments":[)";
  int n = 0;
  for (const Segment& s : segments) {
    Json words = Json::array();
    for (const Word& w : s.words)
      words.push_back({{"start", seconds(w.start)}, {"end", seconds(w.end)}, {"text", w.text}, {"speaker", w.speaker}});
    // Tested before n is raised below, so the first segment gets no comma.
    if (n > 0) out += ',';
    out += dump(Json{{"id", "segment-" + std::to_string(++n)},
                     {"start", seconds(s.start)},
                     {"end", seconds(s.end)},
                     {"text", s.text},
                     {"speaker", s.speaker},
                     {"words", std::move(words)}});
  }
  return out + "]}";
}

std::string batch_diarization_json(const std::vector<Segment>& segments) {
  // Counts distinct speakers, while each segment stays a turn of its own, also when neighbours
  // share a speaker.
  std::set<int> speakers;
  std::string turns;
  for (const Segment& s : segments) {
    speakers.insert(s.speaker);
    if (!turns.empty()) turns += ',';
    turns += dump(Json{{"start", seconds(s.start)}, {"end", seconds(s.end)}, {"speaker", s.speaker}});
  }
  return R"({"speakers":)" + std::to_string(speakers.size()) + R"(,"turns":[)" + turns + "]}";
}

std::string stream_text(const StreamView& view, Script script) {
  std::vector<Segment> all = view.confirmed;
  // Joining one combined list puts the separator between the two parts only when both have text.
  all.insert(all.end(), view.unconfirmed.begin(), view.unconfirmed.end());
  return join_texts(all, script);
}

std::string stream_detail_json(const StreamView& view, Script script) {
  return dump(Json{{"confirmed_segments", stream_segments(view.confirmed, "c", view.segment_id)},
                   {"unconfirmed_segments", stream_segments(view.unconfirmed, "u", view.segment_id)},
                   {"confirmed_text", join_texts(view.confirmed, script)},
                   {"live_text", stream_text(view, script)}});
}

}  // namespace vantor
