// The command handler that start-up installs: maps a command name to its
// body, reads its arguments, injects managed state and answers.
#pragma once

#include "shell/app_handle.h"
#include "shell/invocation.h"

namespace tavro::bridge {

// True when `invocation.command` is one of the program's commands, which it
// then answers through the responder (at once or later); false otherwise.
bool dispatch_command(shell::AppHandle& app, shell::Invocation& invocation);

}  // namespace tavro::bridge
