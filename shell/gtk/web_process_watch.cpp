/*
 * Turns WebKit's web-process-terminated signal on a view into one log warning, with the numeric
 * reason put into words.
 */
#include "shell/gtk/web_process_watch.h"

#include <webkit2/webkit2.h>

#include "shell/log.h"

namespace shell::gtk {
namespace {

constexpr std::string_view kTarget = "karvo::shell";

}  // namespace

// Each branch returns a string literal, so the returned view never dangles.
std::string_view web_process_end_text(int reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "went over its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "was ended by the program";
    // Takes any value not named above, such as -1.
    default:
      return "ended for an unknown reason";
  }
}

void watch_web_process(void* view, std::string label) {
  // The connection owns the heap copy of the label: the destroy notify deletes it when the handler
  // is disconnected, at the latest with the view.
  g_signal_connect_data(
      WEBKIT_WEB_VIEW(view), "web-process-terminated",
      G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
        LOG_WARN(kTarget, "the web process of window {} {}", *static_cast<std::string*>(data),
                 web_process_end_text(static_cast<int>(reason)));
      }),
      new std::string(std::move(label)), +[](gpointer data, GClosure*) { delete static_cast<std::string*>(data); },
      GConnectFlags{});
}

}  // namespace shell::gtk
