#include "bridge/arguments.h"

#include "json/parse.h"

namespace tavro::bridge {

CallPayload CallPayload::from_text(std::string_view text) {
  auto value = json::parse_value(text);
  if (!value) return CallPayload(Body(value.error().message()));
  return from_json(std::move(*value));
}

std::expected<std::reference_wrapper<const json::Value>, std::string> look_up_argument(const ArgumentItem& item) {
  if (const std::string* reason = item.payload.unreadable()) return std::unexpected(*reason);
  if (item.payload.is_raw_bytes()) {
    std::string reason = "command ";
    reason += item.command;
    reason += " expected a value for key ";
    reason += item.key;
    reason += " but the IPC call used a bytes payload";
    return std::unexpected(std::move(reason));
  }
  if (const json::Value* member = item.payload.json()->find(item.key)) return std::cref(*member);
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

}  // namespace tavro::bridge
