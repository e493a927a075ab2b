// The body of an async command's task on the pool.
#pragma once

#include <functional>
#include <string_view>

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

// Runs `work`, a part of the async command `command`: its handler's run, or
// the part that ends the command after the handler has returned, on whatever
// thread the command's work ended. An exception escaping `work` is handled as
// a throwing handler's: logged, and a reply that `work` has not sent is never
// sent.
void run_async_command_part(std::string_view command, const std::function<void()>& work) noexcept;

}  // namespace tavro::bridge
