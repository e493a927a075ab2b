// A page's texts that the file, HTTP and opener services quote when they
// refuse them (a path, a base folder's name, a URL, a header name) come
// back as one short line, which is what the page logs of a refusal: a line
// break writes no record that reads as the program's own, and 50 MB come
// back as a few hundred bytes with their length.
#include <gtest/gtest.h>

#include <string>

#include "base/json_quote.h"
#include "platform/testing/temp_dir.h"
#include "shell/plugin_call.h"
#include "shell/services/fs.h"
#include "shell/services/http.h"
#include "shell/services/opener.h"
#include "shell/test_shell.h"

namespace shell {
namespace {

using namespace std::chrono_literals;

class PageTextsInRefusals : public ::testing::Test {
 protected:
  void SetUp() override {
    Builder builder;
    builder.service(make_fs_service());
    builder.service(make_http_service());
    builder.service(make_opener_service());
    Context context;
    const Grant main{PageOrigin::Local, {"main-page"}, {}, {}};
    context.acl.allowed["plugin:fs|read_file"].push_back(main);
    context.acl.service_scopes["fs"] = Scope{{Json{{"path", "$APPDATA/**"}}}, {}};
    context.acl.scopes[1] = Scope{{Json{{"url", "http://*:*"}}}, {}};
    context.acl.allowed["plugin:http|fetch"].push_back(Grant{PageOrigin::Local, {"main-page"}, {}, 1});
    context.acl.allowed["plugin:opener|open_url"].push_back(main);
    // A scheme no program on the machine handles: the opener admits it and
    // the desktop's launch fails.
    context.acl.service_scopes["opener"] = Scope{{Json{{"url", "tavro-test-unhandled:*"}}}, {}};
    auto built = TestShell::build(std::move(builder), std::move(context), ShellPaths{dir_ / "data", dir_ / "logs"});
    ASSERT_TRUE(built.has_value()) << built.error();
    shell_ = std::move(*built);
  }
  void TearDown() override { shell_.reset(); }

  Reply call(const std::string& command, const std::string& args) {
    auto f = shell_->invoke(command, args, "main-page");
    // Reading 50 MB of arguments takes seconds in a sanitizer build.
    if (!shell_->pump_until([&] { return f.wait_for(0s) == std::future_status::ready; }, 120s))
      return Reply::error("no answer");
    return f.get();
  }

  tavro::platform::testing::TempDir dir_;
  std::unique_ptr<TestShell> shell_;
};

TEST_F(PageTextsInRefusals, ComeBackAsOneShortLine) {
  const std::string forged = "\n[2026-01-01][00:00:00][tavrodesktop_lib][INFO] forged";
  const std::string escaped = "\\n[2026-01-01][00:00:00][tavrodesktop_lib][INFO] forged";
  const std::string huge(50u << 20, 'h');
  // A text of `head` and then the 50 MB, as an error shows it (`shown`:
  // the head as shown), cut to 256 bytes with its length.
  auto cut = [&](const std::string& head, const std::string& shown) {
    return shown + std::string(256 - head.size(), 'h') + "\xE2\x80\xA6 (" +
           std::to_string(head.size() + huge.size()) + " bytes)";
  };
  // The arguments are written as the page's JSON text: 50 MB through the
  // JSON library's writer would cost more than the call itself.
  auto q = [](const std::string& text) { return tavro::base::json_quoted(text); };
  auto fetch = [&](const std::string& url, const std::string& headers = "[]") {
    return R"({"clientConfig":{"url":)" + q(url) + R"(,"headers":)" + headers + "}}";
  };
  auto header_named = [&](const std::string& name) { return "[[" + q(name) + R"(,"v"]])"; };
  const std::string http = "http://127.0.0.1:9/";
  struct Case {
    const char* name;
    std::string command;
    std::string args;
    std::string error;
  };
  const Case cases[] = {
      {"a_path_with_a_line_break", "plugin:fs|read_file", R"({"path":)" + q("/nowhere" + forged) + "}",
       "forbidden path: /nowhere" + escaped},
      {"a_huge_path", "plugin:fs|read_file", R"({"path":)" + q("/" + huge) + "}", "forbidden path: " + cut("/", "/")},
      {"a_huge_base_folder_name", "plugin:fs|read_file",
       R"({"path":"a.txt","options":{"baseDir":)" + q("b" + forged + huge) + "}}",
       "unknown base directory: " + cut("b" + forged, "b" + escaped)},
      {"a_url_with_a_line_break", "plugin:http|fetch", fetch("ftp://x/" + forged),
       "url not allowed on the configured scope: ftp://x/" + escaped},
      {"a_huge_url", "plugin:http|fetch", fetch("ftp://" + huge),
       "url not allowed on the configured scope: " + cut("ftp://", "ftp://")},
      {"a_header_name_with_a_line_break", "plugin:http|fetch", fetch(http, header_named("X" + forged)),
       "invalid header: X" + escaped},
      {"a_huge_header_name_with_a_line_break", "plugin:http|fetch", fetch(http, header_named("X" + forged + huge)),
       "invalid header: " + cut("X" + forged, "X" + escaped)},
      {"an_opener_url_out_of_scope_with_a_line_break", "plugin:opener|open_url",
       R"({"url":)" + q("https://x/" + forged) + "}", "Not allowed to open url https://x/" + escaped},
      {"a_huge_opener_url_out_of_scope", "plugin:opener|open_url", R"({"url":)" + q("https://" + huge) + "}",
       "Not allowed to open url " + cut("https://", "https://")},
  };
  for (const auto& c : cases) {
    Reply r = call(c.command, c.args);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.json, tavro::base::json_quoted(c.error)) << c.name;
  }
}

// The desktop's own refusal of a URL the opener admits may quote it: it
// comes back as short and on one line as the opener's refusal.
TEST_F(PageTextsInRefusals, TheDesktopsRefusalOfAnAdmittedUrlIsShownShortAndOnOneLine) {
  const std::string url = "tavro-test-unhandled:" + std::string(50u << 20, 'u') + "%0A";
  Reply r = call("plugin:opener|open_url", R"({"url":)" + tavro::base::json_quoted(url) + "}");
  ASSERT_FALSE(r.ok);
  const std::string error = Json::parse(r.json).get<std::string>();
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  EXPECT_LE(error.size(), 256u + std::string_view("\xE2\x80\xA6 (00000000 bytes)").size()) << error;
}

}  // namespace
}  // namespace shell
