// The watch of a real web view's web process under the test display: its
// end is one warning naming the window and why, and each reason has a text
// of its own.
#include "shell/gtk/web_process_watch.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <webkit2/webkit2.h>

#include <set>
#include <string>
#include <vector>

#include "shell/gtk/testing/main_loop.h"
#include "shell/log.h"

namespace shell::gtk {
namespace {

using testing::pump_until;

TEST(WebProcessWatch, AnEndedWebProcessIsOneWarningNamingTheWindowAndWhy) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display (run under scripts/with-services.sh)";
  // The log's records, caught here (the shared capture helper sits above
  // the shell).
  auto records = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
  records->set_pattern("%l|%n|%v");
  log::set_sinks({records});
  WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  g_object_ref_sink(view);
  bool loaded = false;
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer loaded) {
                     if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(loaded) = true;
                   }),
                   &loaded);
  watch_web_process(view, "main-page");
  webkit_web_view_load_html(view, "<!doctype html><p>page</p>", "http://localhost/");
  ASSERT_TRUE(pump_until([&] { return loaded; }));
  EXPECT_TRUE(records->last_formatted().empty());

  webkit_web_view_terminate_web_process(view);
  ASSERT_TRUE(pump_until([&] { return !records->last_formatted().empty(); }));
  // Whatever the toolkit still had queued for the ended process runs too.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(records->last_formatted(),
            std::vector<std::string>{"warning|karvo::shell|the web process of window main-page was ended by the program\n"});
  log::set_sinks({});
  g_object_unref(view);
}

TEST(WebProcessWatch, EachReasonHasATextOfItsOwn) {
  const std::set<std::string_view> texts{web_process_end_text(WEBKIT_WEB_PROCESS_CRASHED),
                                         web_process_end_text(WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT),
                                         web_process_end_text(WEBKIT_WEB_PROCESS_TERMINATED_BY_API),
                                         web_process_end_text(-1)};
  EXPECT_EQ(texts.size(), 4u);
  EXPECT_EQ(web_process_end_text(WEBKIT_WEB_PROCESS_CRASHED), "crashed");
}

}  // namespace
}  // namespace shell::gtk
