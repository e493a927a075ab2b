// The program's command table: every command name the pages may call, how
// the dispatcher runs it, and its handler.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "bridge/call.h"

namespace tavro::bridge {

enum class CommandKind {
  // Obtains its arguments, runs and replies inside the dispatcher's call, on
  // the calling (main) thread.
  in_dispatcher,
  // The same, through its wrapper: the synchronous command shape.
  synchronous,
  // A task on the async pool: it obtains its arguments, runs and replies
  // there, after the dispatcher has returned. A command that waits on work of
  // its own (the connectivity check) replies when that ends instead, without
  // holding its pool thread meanwhile.
  async_task,
};

// Obtains the call's arguments, runs the command and sends its one reply.
using CommandHandler = void (*)(Call&);

struct CommandEntry {
  std::string_view name;
  CommandKind kind;
  CommandHandler handler;
};

// The 63 commands. Names are unique and fixed when the program is built.
std::span<const CommandEntry> command_table();

// The entry whose name equals `name` byte for byte (no trimming, no case
// folding, no prefixes), or nullptr.
const CommandEntry* find_command(std::string_view name);

}  // namespace tavro::bridge
