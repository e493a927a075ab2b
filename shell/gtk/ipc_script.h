// The script the shell puts into every page before the page's own scripts:
// it defines window.__KARVO_INTERNALS__ (invoke, listen, emit) over the
// "karvo" script message handler.
#pragma once
#include <string_view>
namespace shell::gtk {
extern const std::string_view kIpcScript;
}
