// Serving the "asset" scheme (shell/asset_protocol.h) in WebKitGTK: files of
// the asset scope, whole (200) or a byte range (206), 416 for a range past
// the end, to the app's own pages only. Every request it does not serve (from
// a web view that shows no app page, a path outside the scope, a missing
// file, no regular file) gets the one refusal of shell/asset_protocol.h, so
// that no page can tell from the answer whether a file exists. Every answer
// comes from the descriptor that asset_file opened and checked. A range from
// an offset to the end is streamed from the file; a bounded one is read into
// memory, at most kLongestReadRange bytes of it.
//
// Thread rule: main thread (WebKit calls the handler there).
#pragma once

#include <cstdint>
#include <string_view>

#include "shell/asset_protocol.h"
#include "shell/fs_scope.h"

namespace shell::gtk {

inline constexpr std::uint64_t kLongestReadRange = 8 * 1024 * 1024;

// `request` is a WebKitURISchemeRequest*; `page_origin` the origin of the
// pages that may read the files ("karvo://localhost").
void serve_asset_request(void* request, const FsScope& scope, const char* page_origin);

}  // namespace shell::gtk
