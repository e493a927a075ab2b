// The script the shell puts into the top frame of every application page
// before the page's own scripts: it defines window.__KARVO_INTERNALS__
// (invoke, listen, emit, label) over the "karvo" script message handler.
//
// Guaranteed: every message the script sends carries `key` in its member
// "k"; the key lives only inside the script's closure, so a frame or a page
// that posts to the handler itself cannot name it.
#pragma once
#include <string>
#include <string_view>
namespace shell::gtk {
// `key` must be a text of [0-9a-f] (it is written into the script as it is);
// `label` may be any text (it is written as a JSON string).
std::string ipc_script(std::string_view key, std::string_view label);
}
