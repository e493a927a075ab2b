// The command handler that start-up installs: selects a command by its exact
// name, obtains its arguments, injects the managed state it declares, runs it
// and answers.
#pragma once

#include "shell/app_handle.h"
#include "shell/invocation.h"

namespace tavro::bridge {

// True when `invocation.command` is one of the program's commands, whatever
// the command's outcome: it is then answered through the responder exactly
// once. Commands handled inside the dispatcher and synchronous commands have
// answered when this returns; an async command's invocation is moved into a
// task on the async pool, which answers when the command ends (on the pool,
// or on the thread where work that the task started has ended), so replies
// of async commands come in the order their commands finish. False, leaving the
// invocation unanswered, for any other name. Nothing is decoded or logged
// before the command's handler has the call. Main thread.
bool dispatch_command(shell::AppHandle& app, shell::Invocation& invocation);

}  // namespace tavro::bridge
