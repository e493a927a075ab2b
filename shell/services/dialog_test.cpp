// The dialog service with GTK's own file chooser under the test display:
// the test answers the dialog as a user would, and the picked path becomes
// writable for the pages.
#include "shell/services/dialog.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "shell/scope.h"
#include "shell/test_shell.h"

namespace shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The first shown toplevel of `type`, or nullptr.
GtkWidget* shown_toplevel(GType type) {
  GList* all = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* w = all; w && !found; w = w->next)
    if (G_TYPE_CHECK_INSTANCE_TYPE(w->data, type) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
      found = GTK_WIDGET(w->data);
  g_list_free(all);
  return found;
}

class DialogService : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display (run under scripts/with-services.sh)";
    std::string pattern = (fs::temp_directory_path() / "dialog-test-XXXXXX").string();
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
    shell_.reset();
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  // Calls the operation, answers its dialog with `answer` once it shows, and
  // returns the reply.
  std::string call_and_answer(const std::string& op, const std::string& args, GType dialog_type,
                              const std::function<void(GtkWidget*)>& answer) {
    auto f = shell_->invoke("plugin:dialog|" + op, args, "main-page");
    bool answered = false;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (f.wait_for(0s) != std::future_status::ready && std::chrono::steady_clock::now() < deadline) {
      shell_->pump_until([] { return true; }, 0ms);
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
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

TEST_F(DialogService, ASavedPathIsAnsweredAndBecomesWritable) {
  const fs::path target = dir_ / "export.docx";
  ASSERT_FALSE(shell_->fs_scope().is_allowed(target, FsScope::Access::Write));
  const std::string args =
      R"({"options":{"defaultPath":")" + target.string() + R"(","filters":[{"name":"Microsoft Word","extensions":["docx"]}]}})";
  const std::string reply = call_and_answer("save", args, GTK_TYPE_FILE_CHOOSER_DIALOG,
                                            [](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT); });
  EXPECT_EQ(reply, "ok \"" + target.string() + "\"");
  EXPECT_TRUE(shell_->fs_scope().is_allowed(target, FsScope::Access::Write));
  EXPECT_FALSE(shell_->fs_scope().is_allowed(dir_ / "other.docx", FsScope::Access::Write));
}

TEST_F(DialogService, ACancelledDialogAnswersNullAndGrantsNothing) {
  const fs::path target = dir_ / "cancelled.txt";
  const std::string reply =
      call_and_answer("save", R"({"options":{"defaultPath":")" + target.string() + R"("}})", GTK_TYPE_FILE_CHOOSER_DIALOG,
                      [](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CANCEL); });
  EXPECT_EQ(reply, "ok null");
  EXPECT_FALSE(shell_->fs_scope().is_allowed(target, FsScope::Access::Read));
}

TEST_F(DialogService, AMessageIsAnsweredOkWhenClosed) {
  const std::string reply =
      call_and_answer("message", R"({"message":"Export failed","title":"Tavro","kind":"error"})", GTK_TYPE_MESSAGE_DIALOG,
                      [](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_OK); });
  EXPECT_EQ(reply, R"(ok "Ok")");
}

}  // namespace
}  // namespace shell
