// The opener service ("opener") of the pages: "plugin:opener|open_url"
// {url} opens a URL with the desktop's default handler for its scheme
// (g_app_info_launch_default_for_uri: the handler's desktop entry is
// started directly, never through a shell) and answers null.
//
// Only URLs that the opener's service-wide scope admits are opened: http,
// https, mailto and tel. An operation scope ("*") narrows that scope, never
// widens it. Any other URL fails with "Not allowed to open url <url>"; a
// launch failure with the desktop's text.
//
// Thread rule: calls run on the main thread and answer there.
#pragma once

#include <memory>
#include <string_view>

#include "shell/acl.h"
#include "shell/builder.h"

namespace shell {

std::unique_ptr<Service> make_opener_service();

// Whether the opener admits `url` under `scopes`.
bool opener_admits(const CallScopes& scopes, std::string_view url);

}  // namespace shell
