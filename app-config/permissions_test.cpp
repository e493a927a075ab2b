// The window permission sets in force: every case is one page call (window
// label, operation, arguments with a path or URL) through the shell's
// dispatch, the real services and the built-in context, and the exact
// answer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "app-config/context.h"
#include "app-config/permissions.h"
#include "base/base64.h"
#include "shell/scope.h"
#include "shell/services/fs.h"
#include "shell/services/http.h"
#include "shell/services/opener.h"
#include "shell/services/sql.h"
#include "shell/test_shell.h"
#include "tests/support/loopback_servers.h"
#include "tests/support/temp_dir.h"

namespace tavro::app_config {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::TempDir;
using testing_support::write_text;

// Gives both the "data" argument of file writes and the expected answer of file reads.
std::string b64(std::string_view text) {
  return base::base64_encode(std::vector<std::uint8_t>(text.begin(), text.end()));
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, or the loop would find a match at every
// step and not end.
std::string replace_all(std::string text, std::string_view from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// A private home, XDG folders, a resource folder, a file outside all of
// them, and a desktop handler for https that writes the URL it was given.
class PermissionSets : public ::testing::Test {
 protected:
  // Files and environment are set up before the shell is built, so whatever reads them from then
  // on sees the temporary folders and not the real user's. A failed ASSERT in here skips the test
  // body, but TearDown still runs.
  void SetUp() override {
    // The data folder ends in the identifier of the built-in context. It lies two levels below
    // tmp_, which is why the case with "../../elsewhere" leads to the file outside.
    home_ = tmp_ / "home";
    data_ = tmp_ / "data" / "com.brantoric.tavrodesktop";
    for (const auto& d : {home_ / "Downloads", data_, tmp_ / "config", tmp_ / "xdgdata" / "applications",
                          tmp_ / "resource", tmp_ / "elsewhere"})
      fs::create_directories(d);
    // Maps the desktop's download folder to the private one, for the case that names "Download" as
    // its base folder.
    write_text(tmp_ / "config" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
    write_text(home_ / "Downloads" / "song.txt", "from downloads");
    write_text(tmp_ / "elsewhere" / "secret.txt", "outside every scope");
    // The link itself lies inside an allowed folder while its target does not, so a check of the
    // path's text alone would let it through.
    fs::create_symlink(tmp_ / "elsewhere" / "secret.txt", data_ / "link-out.txt");
    const fs::path handler = tmp_ / "open-url.sh";
    // The script writes to a ".part" file and then renames it. The test waits for opened.txt to
    // exist and reads it at once, so the file must not appear before its content is complete.
    write_text(handler, "#!/bin/sh\nprintf '%s' \"$1\" > '" + (tmp_ / "opened.txt").string() + ".part' && mv '" +
                            (tmp_ / "opened.txt").string() + ".part' '" + (tmp_ / "opened.txt").string() + "'\n");
    // The desktop entry runs the script directly, which needs the execute permission.
    fs::permissions(handler, fs::perms::owner_all);
    // In a desktop entry, %u stands for the URL to open, and it reaches the script as its first
    // argument.
    write_text(tmp_ / "xdgdata" / "applications" / "fake-browser.desktop",
               "[Desktop Entry]\nType=Application\nName=Fake browser\nExec=" + handler.string() +
                   " %u\nMimeType=x-scheme-handler/https;\n");
    // Makes the fake browser the default for https, so no real browser is started.
    write_text(tmp_ / "config" / "mimeapps.list", "[Default Applications]\nx-scheme-handler/https=fake-browser.desktop\n");
    set("HOME", home_.string());
    set("XDG_CONFIG_HOME", (tmp_ / "config").string());
    set("XDG_DATA_HOME", (tmp_ / "xdgdata").string());
    set("XDG_DATA_DIRS", (tmp_ / "xdgdata").string());

    shell::Builder builder;
    // Only these four services are added. A call to the updater, window, secret or menu service
    // that passes the permission check therefore ends in "is not supported", which lets the cases
    // tell a passed check from a refused one without any effect.
    builder.service(shell::make_opener_service());
    builder.service(shell::make_fs_service());
    builder.service(shell::make_http_service());
    builder.service(shell::make_sql_service());
    // Returning false leaves a command unhandled. The label is put in quotes because the reply has
    // to be JSON text; the labels used here need no escaping.
    builder.invoke_handler([](shell::AppHandle&, shell::Invocation& inv) {
      if (inv.command != "native_echo") return false;
      inv.responder->respond(shell::Reply::value("\"" + inv.window_label + "\""));
      return true;
    });
    // Cases with the base folder "AppData" end up in data_, as the check of notes.txt after the
    // loop confirms.
    shell::ShellPaths paths{data_, data_ / "logs", tmp_ / "cache", tmp_ / "config" / "com.brantoric.tavrodesktop",
                            tmp_ / "resource"};
    auto built = shell::TestShell::build(std::move(builder), run_generated_context(embedded_asset_table()), paths);
    ASSERT_TRUE(built.has_value()) << built.error();
    shell_ = std::move(*built);
  }
  // The shell goes first, while the private environment is still in place. Then each variable gets
  // its old value back, or is removed if it had none, so later tests in the same process start
  // from the original state.
  void TearDown() override {
    shell_.reset();
    for (auto& [name, old] : saved_) {
      if (old) ::setenv(name.c_str(), old->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }
  void set(const std::string& name, const std::string& value) {
    // The old value is copied before setenv runs, because setenv may invalidate the pointer that
    // getenv returned.
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name.c_str(), value.c_str(), 1);
  }

  // The page call's answer: "ok <json>" or "error <text>".
  std::string call(const std::string& label, const std::string& command, const std::string& args) {
    // The call only returns a future; its answer arrives while the shell is being pumped. The zero
    // wait asks whether it is ready without blocking the pump.
    auto future = shell_->invoke(command, args, label);
    // EXPECT is used because the ASSERT macros return without a value and so need a void function.
    EXPECT_TRUE(shell_->pump_until([&] { return future.wait_for(0s) == std::future_status::ready; }, 10s)) << command;
    // After a timeout, get() would block with nobody left to pump the shell, so the helper gives a
    // text that matches no expected answer.
    if (future.wait_for(0s) != std::future_status::ready) return "no answer";
    shell::Reply r = future.get();
    if (r.ok) return "ok " + r.json;
    // An error that is a JSON string is unwrapped, so the cases can state it without quotes. Any
    // other JSON is passed on as it came.
    auto text = nlohmann::json::parse(r.json);
    return "error " + (text.is_string() ? text.get<std::string>() : r.json);
  }

  // Fills in paths and the server address that are known only at run time. It is applied to
  // arguments and expected answers alike, since refusals repeat the path they were given. Only the
  // whole token with its braces is replaced, so the braces of the JSON around it stay.
  std::string fill(std::string text) const {
    text = replace_all(std::move(text), "{data}", data_.string());
    text = replace_all(std::move(text), "{home}", home_.string());
    text = replace_all(std::move(text), "{tmp}", tmp_.path().string());
    return replace_all(std::move(text), "{server}", server_.url("/hello"));
  }

  // Declared first and so destroyed last, after the members that use its folders.
  TempDir tmp_;
  fs::path home_, data_;
  fakes::LoopbackHttpServer server_{200};
  std::unique_ptr<shell::TestShell> shell_;
  // The values from before the test, with nullopt for a variable that was not set.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// One row of the table below. The name appears in failure messages only.
struct Case {
  const char* name;
  const char* label;
  const char* command;
  // May hold the placeholders of fill(), and WRITTEN for the encoded text that a write stores.
  const char* args;
  const char* answer;  // "ok …" / "error …"; a trailing "*" takes any rest
};

// The cases run in order on one shell and one set of folders, so earlier ones leave their effects
// behind: the database is loaded before the select, and files written on the way are checked after
// the loop.
TEST_F(PermissionSets, EachWindowGetsExactlyItsOperationsAndScopes) {
  const std::string written = b64("written by a page");
  // Must match the text that SetUp puts into song.txt.
  const std::string downloads = b64("from downloads");
  // The wording of an error shows which check gave it. "not allowed by ACL" means the window lacks
  // the operation. "forbidden path", "url not allowed" and "Not allowed to open url" mean the
  // operation was granted but its path or URL was outside the scope. "is not supported" means the
  // permission check passed and no service took the call.
  const Case cases[] = {
      // The settings window's refusals, then the same calls from the main window.
      {"settings may not write files", "setting-main-page", "plugin:fs|write_file",
       R"({"path":"notes.txt","data":"AA==","options":{"baseDir":"AppData"}})",
       "error Command plugin:fs|write_file not allowed by ACL"},
      {"settings may not fetch", "setting-main-page", "plugin:http|fetch",
       R"({"clientConfig":{"url":"{server}"}})", "error Command plugin:http|fetch not allowed by ACL"},
      {"settings may not use the database", "setting-main-page", "plugin:sql|select",
       R"({"db":"sqlite:tavro.db","query":"SELECT 1","values":[]})", "error Command plugin:sql|select not allowed by ACL"},
      {"settings may not check for updates", "setting-main-page", "plugin:updater|check", "{}",
       "error Command plugin:updater|check not allowed by ACL"},
      {"settings may not resize its window", "setting-main-page", "plugin:window|set_size", "{}",
       "error Command plugin:window|set_size not allowed by ACL"},
      {"settings may not read the pending deep link", "setting-main-page", "plugin:deep-link|get_current", "{}",
       "error Command plugin:deep-link|get_current not allowed by ACL"},
      {"main writes under the data folder", "main-page", "plugin:fs|write_file",
       R"({"path":"notes.txt","data":"WRITTEN","options":{"baseDir":"AppData"}})", "ok null"},
      {"main fetches from a loopback server", "main-page", "plugin:http|fetch",
       R"({"clientConfig":{"url":"{server}"}})", "ok *"},
      {"main loads the database", "main-page", "plugin:sql|load", R"({"db":"sqlite:tavro.db"})",
       R"(ok "sqlite:tavro.db")"},
      {"main selects", "main-page", "plugin:sql|select", R"({"db":"sqlite:tavro.db","query":"SELECT $1 AS v","values":[7]})",
       R"(ok [{"v":7}])"},
      {"main passes the check for updates to the updater", "main-page", "plugin:updater|check", "{}",
       "error plugin:updater|check is not supported"},
      {"main passes set_size to the window service", "main-page", "plugin:window|set_size", "{}",
       "error plugin:window|set_size is not supported"},
      // The bar has exactly the main window's rights.
      {"the bar writes too", "meeting-recorder-window", "plugin:fs|write_file",
       R"({"path":"{data}/bar.txt","data":"WRITTEN"})", "ok null"},
      {"the bar fetches too", "meeting-recorder-window", "plugin:http|fetch", R"({"clientConfig":{"url":"{server}"}})",
       "ok *"},
      // The session's secret is main-page's alone.
      {"settings may not read the session secret", "setting-main-page", "plugin:secret|get", "{}",
       "error Command plugin:secret|get not allowed by ACL"},
      {"the bar may not write the session secret", "meeting-recorder-window", "plugin:secret|set",
       R"({"secret":"x","issuer":"https://a.test/api"})", "error Command plugin:secret|set not allowed by ACL"},
      {"main passes the secret to its service", "main-page", "plugin:secret|delete", "{}",
       "error plugin:secret|delete is not supported"},
      // Nobody shows, hides or focuses windows through the shell.
      {"show refused", "main-page", "plugin:window|show", "{}", "error Command plugin:window|show not allowed by ACL"},
      {"hide refused", "meeting-recorder-window", "plugin:window|hide", "{}",
       "error Command plugin:window|hide not allowed by ACL"},
      {"focus refused", "setting-main-page", "plugin:window|set_focus", "{}",
       "error Command plugin:window|set_focus not allowed by ACL"},
      {"no global shortcuts", "main-page", "plugin:global-shortcut|register", "{}",
       "error Command plugin:global-shortcut|register not allowed by ACL"},
      {"no cancel of a body", "main-page", "plugin:http|fetch_cancel_body", "{}",
       "error Command plugin:http|fetch_cancel_body not allowed by ACL"},
      {"no file size query", "main-page", "plugin:fs|size", "{}", "error Command plugin:fs|size not allowed by ACL"},
      // Downloads is readable from every window; files outside every scope are not.
      {"downloads from main", "main-page", "plugin:fs|read_file", R"({"path":"{home}/Downloads/song.txt"})",
       "ok \"DOWNLOADS\""},
      {"downloads from settings", "setting-main-page", "plugin:fs|read_file",
       R"({"path":"song.txt","options":{"baseDir":"Download"}})", "ok \"DOWNLOADS\""},
      {"downloads from the bar", "meeting-recorder-window", "plugin:fs|exists",
       R"({"path":"{home}/Downloads/song.txt"})", "ok true"},
      {"outside every scope", "main-page", "plugin:fs|read_file", R"({"path":"{tmp}/elsewhere/secret.txt"})",
       "error forbidden path: {tmp}/elsewhere/secret.txt"},
      {"out of the data folder by ..", "main-page", "plugin:fs|read_file",
       R"({"path":"../../elsewhere/secret.txt","options":{"baseDir":"AppData"}})",
       "error forbidden path: ../../elsewhere/secret.txt"},
      {"out of the data folder by a link", "main-page", "plugin:fs|read_file", R"({"path":"{data}/link-out.txt"})",
       "error forbidden path: {data}/link-out.txt"},
      {"a relative path without a base folder", "main-page", "plugin:fs|exists", R"({"path":"notes.txt"})",
       "error forbidden path: notes.txt"},
      // Writes stay in the application's own folders.
      {"no write into downloads", "main-page", "plugin:fs|write_file",
       R"({"path":"{home}/Downloads/new.txt","data":"AA=="})", "error forbidden path: {home}/Downloads/new.txt"},
      {"no removal in home", "main-page", "plugin:fs|remove", R"({"path":"{home}/Downloads/song.txt"})",
       "error forbidden path: {home}/Downloads/song.txt"},
      {"the resource folder is readable", "main-page", "plugin:fs|exists", R"({"path":"{tmp}/resource"})", "ok true"},
      // HTTP admits http and https on any port, nothing else.
      {"ftp refused", "main-page", "plugin:http|fetch", R"({"clientConfig":{"url":"ftp://127.0.0.1/x"}})",
       "error url not allowed on the configured scope: ftp://127.0.0.1/x"},
      {"file refused", "main-page", "plugin:http|fetch", R"({"clientConfig":{"url":"file:///etc/hostname"}})",
       "error url not allowed on the configured scope: file:///etc/hostname"},
      {"https on any port", "main-page", "plugin:http|fetch", R"({"clientConfig":{"url":"https://127.0.0.1:1/x"}})",
       "ok *"},
      // The opener opens web, mail and phone links only.
      {"opener refuses a settings page", "setting-main-page", "plugin:opener|open_url",
       R"({"url":"ms-settings:privacy-microphone"})", "error Not allowed to open url ms-settings:privacy-microphone"},
      {"opener refuses a local file", "main-page", "plugin:opener|open_url", R"({"url":"file:///etc/hostname"})",
       "error Not allowed to open url file:///etc/hostname"},
      {"no window reveals a path in the file manager", "main-page", "plugin:opener|reveal_item_in_dir",
       R"({"paths":["{data}"]})", "error Command plugin:opener|reveal_item_in_dir not allowed by ACL"},
      {"opener opens https", "meeting-recorder-window", "plugin:opener|open_url",
       R"({"url":"https://example.invalid/help"})", "ok null"},
      // The application service, allowed everywhere; allowed operations no service serves.
      {"version for settings", "setting-main-page", "plugin:app|version", "{}", R"(ok "1.0.58")"},
      {"version for main", "main-page", "plugin:app|version", "{}", R"(ok "1.0.58")"},
      {"menus are not served", "main-page", "plugin:menu|new", "{}", "error plugin:menu|new is not supported"},
      // A window in neither set may call no operation; native commands are never checked.
      {"unknown window refused", "other-window", "plugin:app|version", "{}",
       "error Command plugin:app|version not allowed by ACL"},
      {"a name without an operation", "main-page", "plugin:app", "{}", "error Command plugin:app not allowed by ACL"},
      {"native command from an unknown window", "other-window", "native_echo", "{}", R"(ok "other-window")"},
      {"native command from settings", "setting-main-page", "native_echo", "{}", R"(ok "setting-main-page")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // WRITTEN and DOWNLOADS are replaced here and not in fill(), because their values are local to
    // this test.
    const std::string args = replace_all(fill(c.args), "WRITTEN", written);
    // The match is case-sensitive, so the "Downloads" folder in a path is left alone.
    std::string want = replace_all(fill(c.answer), "DOWNLOADS", downloads);
    const std::string got = call(c.label, c.command, args);
    // "ok *" becomes the prefix "ok ", so any successful result passes but an error does not. The
    // fetch cases use this because their result value is not pinned down.
    if (want.ends_with("*")) {
      want.pop_back();
      EXPECT_TRUE(got.starts_with(want)) << got;
    } else {
      EXPECT_EQ(got, want);
    }
  }
  // An "ok" answer alone does not prove the write, so the files are read back. One was addressed
  // through a base folder, the other by its full path.
  EXPECT_EQ(testing_support::read_text(data_ / "notes.txt"), "written by a page");
  EXPECT_EQ(testing_support::read_text(data_ / "bar.txt"), "written by a page");
  // The refused write and the refused removal must also have left the disk unchanged.
  EXPECT_FALSE(fs::exists(home_ / "Downloads" / "new.txt"));
  EXPECT_TRUE(fs::exists(home_ / "Downloads" / "song.txt"));
  // The handler the desktop names for https got the URL.
  const fs::path opened = tmp_ / "opened.txt";
  // The handler is a process of its own and may finish after the page call has been answered, so
  // its file is waited for.
  EXPECT_TRUE(shell_->pump_until([&] { return fs::exists(opened); }, 10s));
  // The script prints without a newline, so the content is exactly the URL.
  EXPECT_EQ(testing_support::read_text(opened), "https://example.invalid/help");
}

// Sends the same call before and after the file is added to the shell's scope, so the added
// permission is the only thing that can change the answer.
TEST_F(PermissionSets, APathTheUserHandedOverBecomesWritable) {
  const std::string args = fill(R"({"path":"{home}/Downloads/picked.txt","data":"AA=="})");
  // Downloads is readable but not writable by default, so the first attempt is refused for its
  // path, not for its operation.
  EXPECT_EQ(call("main-page", "plugin:fs|write_file", args), "error " + fill("forbidden path: {home}/Downloads/picked.txt"));
  // This changes the scope of the running shell and takes effect on the next call, with no
  // rebuild.
  shell_->fs_scope().allow_file(home_ / "Downloads" / "picked.txt", /*writable=*/true);
  EXPECT_EQ(call("main-page", "plugin:fs|write_file", args), "ok null");
  // A writable path does not widen the set of operations. The settings window has no write_file,
  // so it gets the ACL error and not a path error.
  EXPECT_EQ(call("setting-main-page", "plugin:fs|write_file", args),
            "error Command plugin:fs|write_file not allowed by ACL");
}

TEST(PermissionSetTables, MainSetHoldsTheSettingsSetAndMore) {
  const auto main = main_set_operations();
  const auto settings = settings_set_operations();
  // A further window with the main set's rights would stop the build here, so it cannot be added
  // unnoticed.
  static_assert(std::size(kMainWindows) == 2);
  // The opener's reveal_item_in_dir is left out of both sets: nothing gives
  // it a meaning in this program, so no page can reach it.
  EXPECT_EQ(main.size(), 160u);
  // The difference of 25 is the operations of the main set alone: 1 for deep-link, 9 for fs, 4
  // each for http, sql and updater, and 3 for window. The secret's operations are granted apart
  // from the sets and are not counted.
  EXPECT_EQ(settings.size(), 135u);
  // Views compare by their text, so an operation listed twice would make the set smaller than the
  // list.
  const std::set<std::string_view> all(main.begin(), main.end());
  EXPECT_EQ(all.size(), main.size()) << "no operation twice in a set";
  // Together with the sizes above, this makes the settings set a true subset of the main set.
  for (auto op : settings) EXPECT_TRUE(all.contains(op)) << op;
}

// Which window may create which label through "open_window": no window
// gains the main set's rights by naming one of its labels.
TEST(PermissionSetTables, OnlyAWindowOfTheMainSetCreatesALabelOfTheMainSet) {
  // Works on the resolved lists alone; no shell is started.
  const shell::ResolvedAcl acl = resolved_permission_sets();
  // A label may be created when its rights are all held by the caller too. A label of no set has
  // no rights, so the settings window may create one. A caller of no set holds nothing, so it may
  // create neither a settings window nor a main page.
  struct Case {
    std::string_view caller;
    std::string_view label;
    bool allowed;
  } cases[] = {
      {"main-page", "meeting-recorder-window", true},  {"main-page", "setting-main-page", true},
      // main-page alone holds the keyring's secret: the bar may not make one.
      {"meeting-recorder-window", "main-page", false}, {"meeting-recorder-window", "setting-main-page", true},
      {"setting-main-page", "meeting-recorder-window", false}, {"setting-main-page", "main-page", false},
      {"setting-main-page", "setting-main-page", true}, {"setting-main-page", "a-label-of-no-set", true},
      {"a-label-of-no-set", "setting-main-page", false},       {"a-label-of-no-set", "main-page", false},
  };
  // The label to be created comes before the caller in the arguments, the reverse of the order in
  // the table.
  for (const auto& c : cases)
    EXPECT_EQ(shell::rights_within(acl, c.label, c.caller), c.allowed) << c.caller << " creating " << c.label;
}

}  // namespace
}  // namespace tavro::app_config
