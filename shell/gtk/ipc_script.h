// The script the shell puts into the top frame of every application page
// before the page's own scripts: it defines window.__KARVO_INTERNALS__
// (invoke, listen, emit, label; in a run for automation, automation: true;
// with a media server, mediaBase, the base of its URLs) over the "karvo"
// script message handler.
//
// Guaranteed: every message the script sends carries `key` in its member
// "k"; the key lives only inside the script's closure, so a frame or a page
// that posts to the handler itself cannot name it.
#pragma once
#include <string>
#include <string_view>
namespace shell::gtk {
// `key` must be a text of [0-9a-f] (it is written into the script as it is);
// `label` may be any text (it is written as a JSON string). `automation`
// marks the bridge of a run for automation, so the page can offer its test
// handle only then. `media_base` (shell/media_server.h), written as a JSON
// string, is left out when empty.
std::string ipc_script(std::string_view key, std::string_view label, bool automation = false,
                       std::string_view media_base = {});
}
