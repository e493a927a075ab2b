/*
 * Finds a call's argument in its payload and words the faults: a failed lookup gives a bare
 * reason, which decode_argument_with wraps through argument_error into the full rejection text.
 */
#include "json/argument.h"

namespace tavro::json {

std::expected<std::reference_wrapper<const Value>, std::string> look_up_argument(const ArgumentItem& item) {
  if (item.payload.is_raw_bytes()) {
    std::string reason = "command ";
    reason += item.command;
    reason += " expected a value for key ";
    reason += item.key;
    reason += " but the IPC call used a bytes payload";
    return std::unexpected(std::move(reason));
  }
  // The raw-bytes return above guarantees json() is non-null here. The result refers to the found
  // member without copying it, so the payload must outlive it.
  if (const Value* member = item.payload.json()->find(item.key)) return std::cref(*member);
  std::string reason = "command ";
  reason += item.command;
  reason += " missing required key ";
  reason += item.key;
  return std::unexpected(std::move(reason));
}

std::string argument_error(std::string_view key, std::string_view command, std::string_view reason) {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += command;
  text += "`: ";
  text += reason;
  return text;
}

}  // namespace tavro::json
