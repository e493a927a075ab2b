// What the client knows of the machine and the process without being told:
// the device and OS contexts, the loaded modules and the calling thread's
// stack. Paths of modules are scrubbed like any other text (a path becomes
// "[redacted]"), and no host name is collected.
//
// Threads: any thread; each call reads the process anew.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "sentry/protocol.h"

namespace tavro::sentry {

// "os" (name, kernel release and version) and "device" (architecture).
json::Object native_contexts();

// The ELF modules mapped now, with their GNU build ids.
std::vector<DebugImage> loaded_modules();

// The calling thread's stack, outermost call first, without the `skip`
// innermost frames (this function's own frame is never included).
Stacktrace current_stacktrace(int skip);

// A frame for `address` in the module `module_path` (scrubbed; a relative
// path is cut to its file name), with the symbol when one is known
// (demangled into `function`, as given into `symbol`).
Frame native_frame(std::uint64_t address, std::string_view module_path, std::string_view symbol);

}  // namespace tavro::sentry
