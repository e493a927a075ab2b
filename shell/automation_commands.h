// Commands that exist only while the program runs for automation (the
// --automation flag that WebDriver tests pass): probes of the transport
// itself, answered by the shell before the application's handler.
//   karvo_automation_echo {value}          → value
//   karvo_automation_emit {event, payload} → emits from a new thread, then null
//   karvo_automation_clock {}              → the native monotonic clock in µs
#pragma once

#include "shell/invocation.h"

namespace shell {

// Wraps `inner` so the automation commands answer first.
CommandHandler with_automation_commands(CommandHandler inner);

}  // namespace shell
