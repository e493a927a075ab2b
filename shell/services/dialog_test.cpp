// The dialog service with GTK's own file chooser under the test display:
// the test answers the dialog as a user would, and the picked path becomes
// writable for the pages.
#include "shell/services/dialog.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/json_quote.h"
#include "shell/scope.h"
#include "shell/window_text.h"
#include "shell/test_shell.h"

namespace shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The first shown toplevel of `type`, or nullptr.
GtkWidget* shown_toplevel(GType type) {
  // The list belongs to the caller but the windows in it do not, so only the list is freed.
  GList* all = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* w = all; w && !found; w = w->next)
    if (G_TYPE_CHECK_INSTANCE_TYPE(w->data, type) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
      found = GTK_WIDGET(w->data);
  g_list_free(all);
  return found;
}

// Builds a fresh shell with the dialog service and a temporary folder for each test. Its name
// matches the service's class, but both sit in unnamed namespaces of separate sources and do not
// clash.
class DialogService : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without a display GTK cannot start, so the tests are skipped, not failed. TearDown still
    // runs then, with shell_ and dir_ empty.
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display (run under scripts/with-services.sh)";
    std::string pattern = (fs::temp_directory_path() / "dialog-test-XXXXXX").string();
    // mkdtemp writes the final name over the X's, which is why the pattern is a modifiable string.
    // canonical resolves links in the temporary path, so the tests compare one plain spelling of
    // it.
    dir_ = fs::canonical(::mkdtemp(pattern.data()));
    Builder builder;
    builder.service(make_dialog_service());
    Context context;
    for (const char* op : {"save", "open", "message"})
      context.acl.allowed[std::string("plugin:dialog|") + op].push_back(Grant{PageOrigin::Local, {"main-page"}, {}, {}});
    auto built = TestShell::build(std::move(builder), std::move(context), ShellPaths{dir_ / "data", dir_ / "logs"});
    ASSERT_TRUE(built.has_value());
    shell_ = std::move(*built);
  }
  void TearDown() override {
    // The shell goes first, because its data and log folders lie inside the folder removed next.
    shell_.reset();
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  // Calls the operation, answers its dialog with `answer` once it shows, and
  // returns the reply.
  std::string call_and_answer(const std::string& op, const std::string& args, GType dialog_type,
                              const std::function<void(GtkWidget*)>& answer) {
    auto f = shell_->invoke("plugin:dialog|" + op, args, "main-page");
    bool answered = false;
    // Bounds the wait, so a dialog that does not appear ends in "no answer" instead of hanging the
    // run.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (f.wait_for(0s) != std::future_status::ready && std::chrono::steady_clock::now() < deadline) {
      shell_->pump_until([] { return true; }, 0ms);
      // Works off whatever is waiting in GLib's default context, where the dialog is shown and its
      // response handled. The FALSE keeps it from blocking when nothing is due.
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      // The dialog is answered just once. A second response could reach a handler that has already
      // freed its data.
      if (!answered) {
        if (GtkWidget* dialog = shown_toplevel(dialog_type)) {
          answer(dialog);
          answered = true;
        }
      }
      std::this_thread::sleep_for(5ms);
    }
    if (f.wait_for(0s) != std::future_status::ready) return "no answer";
    Reply r = f.get();
    return (r.ok ? "ok " : "error ") + r.json;
  }
  fs::path dir_;
  std::unique_ptr<TestShell> shell_;
};

// The target does not exist yet, so the service sets the folder and suggests the file name, and
// accepting the dialog unchanged answers exactly that path.
TEST_F(DialogService, ASavedPathIsAnsweredAndBecomesWritable) {
  const fs::path target = dir_ / "export.docx";
  // Shows the path is closed beforehand, so the later success must come from the pick.
  ASSERT_FALSE(shell_->fs_scope().is_allowed(target, FsScope::Access::Write));
  const std::string args =
      R"({"options":{"defaultPath":")" + target.string() + R"(","filters":[{"name":"Microsoft Word","extensions":["docx"]}]}})";
  // The lookup expects GTK's own chooser, a GtkFileChooserDialog in this process. A dialog shown
  // by the desktop's portal would not be among the toplevels.
  const std::string reply = call_and_answer("save", args, GTK_TYPE_FILE_CHOOSER_DIALOG,
                                            [](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT); });
  EXPECT_EQ(reply, "ok \"" + target.string() + "\"");
  EXPECT_TRUE(shell_->fs_scope().is_allowed(target, FsScope::Access::Write));
  // The grant covers the one picked file and does not spread to its neighbours in the folder.
  EXPECT_FALSE(shell_->fs_scope().is_allowed(dir_ / "other.docx", FsScope::Access::Write));
}

TEST_F(DialogService, AnOpenedFileBecomesReadableByItsAssetUrlToo) {
  const fs::path picked = dir_ / "talk.mp3";
  // The file has to exist, because an open dialog can only preselect something that is there.
  std::ofstream(picked) << "ID3";
  ASSERT_FALSE(shell_->asset_scope().is_allowed(picked));
  const std::string args = R"({"options":{"defaultPath":")" + picked.string() + R"(","multiple":false}})";
  const std::string reply = call_and_answer("open", args, GTK_TYPE_FILE_CHOOSER_DIALOG,
                                            [](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT); });
  EXPECT_EQ(reply, "ok \"" + picked.string() + "\"");
  EXPECT_TRUE(shell_->fs_scope().is_allowed(picked));
  EXPECT_TRUE(shell_->asset_scope().is_allowed(picked));
  // The same pick is writable through the file scope but stays read only in the asset scope.
  EXPECT_FALSE(shell_->asset_scope().is_allowed(picked, FsScope::Access::Write));
  EXPECT_FALSE(shell_->asset_scope().is_allowed(dir_ / "beside.mp3"));
}

TEST_F(DialogService, ACancelledDialogAnswersNullAndGrantsNothing) {
  const fs::path target = dir_ / "cancelled.txt";
  const std::string reply =
      call_and_answer("save", R"({"options":{"defaultPath":")" + target.string() + R"("}})", GTK_TYPE_FILE_CHOOSER_DIALOG,
                      [](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CANCEL); });
  EXPECT_EQ(reply, "ok null");
  EXPECT_FALSE(shell_->fs_scope().is_allowed(target, FsScope::Access::Read));
  EXPECT_FALSE(shell_->asset_scope().is_allowed(target));
}

TEST_F(DialogService, AMessageIsAnsweredOkWhenClosed) {
  // The error kind is given here and left out of the next test, so both a named type and the
  // default get shown.
  const std::string reply =
      call_and_answer("message", R"({"message":"Export failed","title":"Tavro","kind":"error"})", GTK_TYPE_MESSAGE_DIALOG,
                      [](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_OK); });
  EXPECT_EQ(reply, R"(ok "Ok")");
}

TEST_F(DialogService, ATextAtTheWindowTextBoundIsShown) {
  // Exactly the bound is accepted, and the next test starts one byte above it.
  const std::string title(kLongestWindowText, 't');
  const std::string reply = call_and_answer("message", R"({"message":"Export failed","title":")" + title + R"("})",
                                            GTK_TYPE_MESSAGE_DIALOG,
                                            [](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_OK); });
  EXPECT_EQ(reply, R"(ok "Ok")");
}

// A title past the bound once ended the program with the X server's
// BadLength; every text a dialog shows is refused before it is made.
TEST_F(DialogService, TextsPastTheWindowTextBoundAreRefusedBeforeAnyDialogIsMade) {
  const std::string longer(kLongestWindowText + 1, 'x');
  // 16 << 20 is 16777216 bytes, far past the bound, while `longer` misses it by a single byte.
  const std::string huge(16 << 20, 'x');
  const std::string past = "of 65537 bytes is longer than 65536";
  // Each case puts one bad text in a different argument and names the full error. In the file name
  // case the path counts as a whole: the 5 bytes of "/tmp/" and 65537 letters make 65542. The last
  // case is refused for its type and not its length.
  struct Case {
    std::string_view name;
    std::string op;
    std::string args;
    std::string error;
  } cases[] = {
      {"a message's title", "message", R"({"message":"m","title":")" + huge + R"("})",
       "invalid args `title` for command `message`: title of 16777216 bytes is longer than 65536"},
      {"a message's text", "message", R"({"message":")" + longer + R"("})",
       "invalid args `message` for command `message`: message " + past},
      {"an open dialog's title", "open", R"({"options":{"title":")" + huge + R"("}})",
       "invalid args `title` for command `open`: title of 16777216 bytes is longer than 65536"},
      {"a save dialog's title", "save", R"({"options":{"title":")" + longer + R"("}})",
       "invalid args `title` for command `save`: title " + past},
      {"a save dialog's file name", "save", R"({"options":{"defaultPath":"/tmp/)" + longer + R"("}})",
       "invalid args `defaultPath` for command `save`: defaultPath of 65542 bytes is longer than 65536"},
      {"a filter's name", "open", R"({"options":{"filters":[{"name":")" + longer + R"(","extensions":["wav"]}]}})",
       "invalid args `filters` for command `open`: filters " + past},
      {"a filter's extension", "save", R"({"options":{"filters":[{"name":"Audio","extensions":[")" + longer + R"("]}]}})",
       "invalid args `filters` for command `save`: filters " + past},
      {"a filter's name that is no text", "open", R"({"options":{"filters":[{"name":7,"extensions":["wav"]}]}})",
       "invalid args `filters` for command `open`: expected {name, extensions}"},
  };
  for (const auto& c : cases) {
    auto f = shell_->invoke("plugin:dialog|" + c.op, c.args, "main-page");
    // No dialog is answered here. The reply must arrive by itself, which it does because the call
    // is rejected while its arguments are read.
    ASSERT_TRUE(shell_->pump_until([&] { return f.wait_for(0s) == std::future_status::ready; }, 5s)) << c.name;
    const Reply reply = f.get();
    EXPECT_FALSE(reply.ok) << c.name;
    EXPECT_EQ(reply.json, tavro::base::json_quoted(c.error)) << c.name;
    // Lets GTK finish any pending work first, so a dialog made by mistake would have had its
    // chance to show.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    // GTK_TYPE_DIALOG is the base type of message dialogs and of GTK's own file chooser, so one
    // check covers all three operations.
    EXPECT_EQ(shown_toplevel(GTK_TYPE_DIALOG), nullptr) << c.name;
  }
}

}  // namespace
}  // namespace shell
