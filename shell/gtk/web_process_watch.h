// Watching the web process behind a window's web view. When it ends (it
// crashed, went over its memory limit, or the program ended it) the page it
// drew is gone: the window shows nothing until it loads again, and an
// automation session driving it ends with it. Nothing else tells of it, so
// the log does.
//
// Guaranteed: each end is one warning of the shell's target naming the
// window's label and why the process ended.
// Thread rule: main thread (the toolkit's); the warning is written there.
#pragma once

#include <string>
#include <string_view>

namespace shell::gtk {

// Why a web process ended, as the log says it; `reason` is a
// WebKitWebProcessTerminationReason.
std::string_view web_process_end_text(int reason);

// `view` is a WebKitWebView*; the watch lives as long as the view.
void watch_web_process(void* view, std::string label);

}  // namespace shell::gtk
