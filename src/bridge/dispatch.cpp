#include "bridge/dispatch.h"

#include "bridge/async_task.h"
#include "bridge/call.h"
#include "bridge/command_table.h"

namespace tavro::bridge {

bool dispatch_command(shell::AppHandle& app, shell::Invocation& invocation) {
  const CommandEntry* entry = find_command(invocation.command);
  if (!entry) return false;
  if (entry->kind == CommandKind::async_task) {
    // The arguments are read on the pool, so a large one does not hold up
    // the main thread.
    app.pools().spawn_async([&app, handler = entry->handler, invocation = std::move(invocation)]() mutable {
      run_async_command(app, handler, std::move(invocation));
    });
    return true;
  }
  Call call(app, std::move(invocation));
  entry->handler(call);
  return true;
}

}  // namespace tavro::bridge
