// Where a window's page may take its top frame. Pages are the app's own,
// served under its scheme; a page that left for another address would keep
// the window (and what the window's web view may load, the "asset" scheme
// among it) for itself. So the top frame stays on the app's origin; a web
// address goes to the desktop's browser instead, through the opener's rule
// (ShellCore::open_outside); anything else goes nowhere.
//
// "about:blank" and "about:srcdoc" stay allowed: they are the documents of a
// page's own frames, which pass the same policy, and hold no bridge.
//
// Thread rule: pure; any thread.
#pragma once

#include <string_view>

namespace shell {

enum class NavigationVerdict {
  load,          // a page of the app: the navigation goes on
  open_outside,  // an http or https address: the desktop's browser opens it
  refuse,        // anything else: nothing happens
};

// The verdict on a navigation to `url`, for pages served from `app_origin`
// ("karvo://localhost/").
NavigationVerdict navigation_verdict(std::string_view url, std::string_view app_origin);

}  // namespace shell
