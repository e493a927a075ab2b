/*
 * Formats the refusal texts; the two reason functions produce only the inner part, which
 * argument_error can wrap with the key and command, so both names then appear twice in the text.
 */
#include "shell/argument_texts.h"

#include <fmt/format.h>

namespace shell {

std::string argument_error(std::string_view key, std::string_view command, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

std::string missing_key_reason(std::string_view command, std::string_view key) {
  return fmt::format("command {} missing required key {}", command, key);
}

std::string bytes_payload_reason(std::string_view command, std::string_view key) {
  return fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", command, key);
}

}  // namespace shell
