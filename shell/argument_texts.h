// The texts with which a command call is refused for its arguments: one
// rule for the application's commands (src/bridge) and for the commands the
// shell answers itself ("plugin:resources|close"). Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace shell {

// "invalid args `{key}` for command `{command}`: {reason}"
std::string argument_error(std::string_view key, std::string_view command, std::string_view reason);
// "command {command} missing required key {key}"
std::string missing_key_reason(std::string_view command, std::string_view key);
// "command {command} expected a value for key {key} but the IPC call used a bytes payload"
std::string bytes_payload_reason(std::string_view command, std::string_view key);

}  // namespace shell
