/*
 * Turns flags and texts into the JSON text of a reply; an error becomes one quoted JSON string.
 */
#include "bridge/reply.h"

#include "json/writer.h"

namespace tavro::bridge {

std::string json_flag(bool value) { return value ? "true" : "false"; }

std::string json_string(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  json::append_quoted(out, text);
  return out;
}

std::string command_error_to_json(std::string_view error_text) { return json_string(error_text); }

}  // namespace tavro::bridge
