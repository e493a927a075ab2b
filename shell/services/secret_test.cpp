// The secret service through the shell's dispatch, over the keyring's fake.
#include "shell/services/secret.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/secret_store/fake_secret_store.h"
#include "shell/plugin_call.h"
#include "shell/test_shell.h"

namespace shell {
namespace {

namespace fs = std::filesystem;
using services::SecretService;

// Builds a shell around the secret service with a fake store that the fixture also holds, so a
// test can look at the stored items directly and make the keyring fail.
class SecretServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's in this buffer, so it must be a modifiable
    // string that lives through the call.
    std::string pattern = (fs::temp_directory_path() / "secret-test-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    store_ = std::make_shared<tavro::platform::FakeSecretStore>();
    Builder builder;
    builder.service(std::make_unique<SecretService>([store = store_] { return store; }));
    Context context;
    // Comes back as the "application" attribute of the stored item.
    context.identifier = "com.brantoric.tavrodesktop";
    TestShell::grant(context, "secret", {"get", "set", "delete"});
    auto built = TestShell::build(std::move(builder), std::move(context), ShellPaths{dir_ / "data", dir_ / "logs"});
    ASSERT_TRUE(built.has_value());
    shell_ = std::move(*built);
  }
  void TearDown() override {
    // The shell goes first, as its data and log folders lie inside the folder removed next.
    shell_.reset();
    fs::remove_all(dir_);
  }
  // Gives the reply as one string: "ok " or "error ", followed by the JSON.
  std::string call(const std::string& op, const Json& args) { return shell_->answer("plugin:secret|" + op, json_text(args)); }
  fs::path dir_;
  std::shared_ptr<tavro::platform::FakeSecretStore> store_;
  std::unique_ptr<TestShell> shell_;
};

TEST_F(SecretServiceTest, KeepsOneItemNamedByTheInstallationWithItsIssuer) {
  EXPECT_EQ(call("get", Json::object()), "ok null");
  EXPECT_EQ(call("set", {{"secret", R"({"userId":7})"}, {"issuer", "https://a.test/api"}}), "ok null");
  // The secret is plain text to the service, even when it looks like JSON, so it comes back as a
  // JSON string with its quotes escaped.
  EXPECT_EQ(call("get", Json::object()), R"(ok "{\"userId\":7}")");
  // A new issuer replaces the item, never adds a second.
  EXPECT_EQ(call("set", {{"secret", "second"}, {"issuer", "https://b.test/api"}}), "ok null");
  auto items = store_->items();
  // The second "set" names another issuer, yet the first item is gone: the clear before the store
  // leaves the issuer out.
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].secret, "second");
  EXPECT_EQ(items[0].attributes,
            (tavro::platform::SecretAttributes{{"application", "com.brantoric.tavrodesktop"},
                                               {"data-folder", (dir_ / "data").string()},
                                               {"issuer", "https://b.test/api"},
                                               {"item", "tavro.auth.session.v2"}}));
  // No issuer is given here, and the item stored with one is still found and removed.
  EXPECT_EQ(call("delete", Json::object()), "ok null");
  EXPECT_EQ(call("get", Json::object()), "ok null");
  EXPECT_TRUE(store_->items().empty());
}

TEST_F(SecretServiceTest, AnswersTheKeyringsErrorAndChecksItsArguments) {
  const struct {
    const char* name;
    Json args;
    const char* key;
  } cases[] = {
      {"no secret", {{"issuer", "https://a.test/api"}}, "secret"},
      {"no issuer", {{"secret", "x"}}, "issuer"},
      {"a secret that is no text", {{"secret", 7}, {"issuer", "https://a.test/api"}}, "secret"},
  };
  // The error has to name the argument at fault, so a page can tell a missing secret from a
  // missing issuer.
  for (const auto& c : cases) {
    auto answer = call("set", c.args);
    EXPECT_TRUE(answer.starts_with("error ") && answer.find(c.key) != std::string::npos) << c.name << ": " << answer;
  }
  // The arguments are checked before any keyring work, so a rejected "set" leaves no item.
  EXPECT_TRUE(store_->items().empty());
  store_->fail_with("The name org.freedesktop.secrets was not provided by any .service files");
  EXPECT_EQ(call("get", Json::object()), R"(error "The name org.freedesktop.secrets was not provided by any .service files")");
  // A "set" makes two store calls, clear and then store; an error from the keyring must reach the
  // page unchanged, as it does for "get".
  EXPECT_EQ(call("set", {{"secret", "x"}, {"issuer", "https://a.test/api"}}),
            R"(error "The name org.freedesktop.secrets was not provided by any .service files")");
}

}  // namespace
}  // namespace shell
