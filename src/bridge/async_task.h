// The body of an async command's task on the pool.
#pragma once

#include "bridge/command_table.h"
#include "shell/app_handle.h"
#include "shell/invocation.h"

namespace tavro::bridge {

// Runs `handler` on the call, on the calling pool thread. A handler that
// throws (memory exhausted, say) does not take the thread and the process
// with it: the failure is logged at error level under
// "tavrodesktop_lib::bridge", and the call's reply handle is dropped
// unanswered, so the shell rejects the page's call.
void run_async_command(shell::AppHandle& app, CommandHandler handler, shell::Invocation invocation);

}  // namespace tavro::bridge
