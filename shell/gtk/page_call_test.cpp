// Page calls in a real web view under the test display: the arguments
// reach the page's function, and a call leaves nothing of them behind in
// this process however many are made.
#include "shell/gtk/page_call.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <malloc.h>
#include <webkit2/webkit2.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count (its header comes with clang, not with
// every GCC install).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <optional>
#include <string>

#include "shell/gtk/testing/main_loop.h"

namespace shell::gtk {
namespace {

using testing::pump_until;

// The bytes this process has allocated and not freed.
std::size_t bytes_in_use() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

class PageCall : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display (run under scripts/with-services.sh)";
    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
    g_object_ref_sink(view_);
    g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer loaded) {
                       if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(loaded) = true;
                     }),
                     &loaded_);
    webkit_web_view_load_html(view_, "<!doctype html><script>window.got = []; window.count = 0;</script>", "http://localhost/");
    ASSERT_TRUE(pump_until([&] { return loaded_; }));
  }
  void TearDown() override {
    if (view_) g_object_unref(view_);
  }

  // The page's JSON text of `expression`, once the page has answered.
  std::optional<std::string> page_json(const std::string& expression) {
    struct Answer {
      bool done = false;
      std::optional<std::string> json;
    } answer;
    const std::string script = "JSON.stringify(" + expression + ")";
    webkit_web_view_evaluate_javascript(
        view_, script.c_str(), -1, nullptr, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer data) {
          auto* a = static_cast<Answer*>(data);
          if (JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr)) {
            char* text = jsc_value_to_string(v);
            a->json = text;
            g_free(text);
            g_object_unref(v);
          }
          a->done = true;
        },
        &answer);
    if (!pump_until([&] { return answer.done; })) return std::nullopt;
    return answer.json;
  }

  WebKitWebView* view_ = nullptr;
  bool loaded_ = false;
};

TEST_F(PageCall, TheArgumentsReachTheFunctionUnderTheirNamesAsTextsAndNumbers) {
  const PageArgument args[] = {{"id", std::uint32_t{7}}, {"payload", std::string_view("h\xc3\xa9llo \"you\"")}};
  call_page_function(view_, "window.got.push([typeof id, id, typeof payload, payload]);", args);
  std::optional<std::string> got;
  ASSERT_TRUE(pump_until([&] { return (got = page_json("window.got")) && *got != "[]"; }));
  EXPECT_EQ(*got, "[[\"number\",7,\"string\",\"h\xc3\xa9llo \\\"you\\\"\"]]");
}

TEST_F(PageCall, ManyCallsWithLargeArgumentsLeaveNothingOfThemInThisProcess) {
  constexpr int kCalls = 40;
  const std::string payload(2 * 1024 * 1024, 'x');
  const PageArgument args[] = {{"payload", std::string_view(payload)}};
  // One call first, so that what the first call sets up for good is in the base.
  call_page_function(view_, "window.count += payload.length > 0 ? 1 : 0;", args);
  ASSERT_TRUE(pump_until([&] { return page_json("window.count") == "1"; }));
  const std::size_t before = bytes_in_use();
  for (int i = 0; i < kCalls; ++i) call_page_function(view_, "window.count += payload.length > 0 ? 1 : 0;", args);
  ASSERT_TRUE(pump_until([&] { return page_json("window.count") == std::to_string(kCalls + 1); }));
  const std::size_t after = bytes_in_use();
  // Kept, each call's payload would be at least its own size again.
  const std::size_t grown = after > before ? after - before : 0;
  EXPECT_LT(grown, payload.size() * kCalls / 8) << "grown by " << grown << " bytes over " << kCalls << " calls";
}

}  // namespace
}  // namespace shell::gtk
