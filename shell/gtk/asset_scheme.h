// Serving the "asset" scheme (shell/asset_protocol.h) in WebKitGTK: files of
// the asset scope, whole (200) or a byte range (206), 403 outside the scope,
// 404 for a missing file, 416 for a range past the end. A range from an
// offset to the end is streamed from the file; a bounded one is read into
// memory, at most kLongestReadRange bytes of it.
//
// Thread rule: main thread (WebKit calls the handler there).
#pragma once

#include <cstdint>
#include <vector>

#include "shell/scope.h"

namespace shell::gtk {

inline constexpr std::uint64_t kLongestReadRange = 8 * 1024 * 1024;

// `request` is a WebKitURISchemeRequest*; `page_origin` the origin of the
// pages that may read the files ("karvo://localhost").
void serve_asset_request(void* request, const std::vector<PathPattern>& scope, const char* page_origin);

}  // namespace shell::gtk
