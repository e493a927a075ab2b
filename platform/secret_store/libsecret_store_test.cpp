// The libsecret store against a real gnome-keyring on a private D-Bus
// session bus, both started by the test in a folder of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/secret_store/secret_store.h"
#include "platform/testing/background_command.h"
#include "platform/testing/eventually.h"
#include "platform/testing/scoped_env.h"

namespace tavro::platform {
namespace {

namespace fs = std::filesystem;
using testing::BackgroundCommand;
using testing::ScopedEnv;

class PrivateKeyring : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new fs::path(fs::temp_directory_path() / ("tavro-keyring-" + std::to_string(::getpid())));
    fs::create_directories(*root_ / "runtime");
    fs::create_directories(*root_ / "data");
    fs::permissions(*root_ / "runtime", fs::perms::owner_all);
    const std::string bus = "unix:path=" + (*root_ / "bus").string();
    env_.push_back(std::make_unique<ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", bus));
    env_.push_back(std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", (*root_ / "runtime").string()));
    env_.push_back(std::make_unique<ScopedEnv>("XDG_DATA_HOME", (*root_ / "data").string()));
    env_.push_back(std::make_unique<ScopedEnv>("HOME", root_->string()));
    // A bus without service activation: only the keyring started here can
    // answer for the Secret Service (a session bus would start one of its own).
    const fs::path config = *root_ / "bus.conf";
    std::ofstream(config) << "<busconfig><type>session</type><listen>" << bus
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                             "<allow own=\"*\"/></policy></busconfig>\n";
    dbus_ = new BackgroundCommand({"dbus-daemon", "--nofork", "--config-file=" + config.string()}, {}, *root_ / "dbus.log");
    ASSERT_TRUE(testing::eventually([] { return fs::exists(*root_ / "bus"); }));
    // --unlock reads the login keyring's password from the standard input
    // and creates that keyring, the default collection, when it is missing.
    keyring_ = new BackgroundCommand(
        {"bash", "-c", "exec gnome-keyring-daemon --foreground --unlock --components=secrets <<<test-password"}, {},
        *root_ / "keyring.log");
  }
  static void TearDownTestSuite() {
    delete keyring_;
    delete dbus_;
    env_.clear();
    if (!std::getenv("TAVRO_KEEP_KEYRING")) fs::remove_all(*root_);
    delete root_;
  }

  void SetUp() override {
    store_ = make_libsecret_store("com.brantoric.tavrodesktop.Test", {"application", "item", "issuer"});
    // The keyring answers once it has taken its name on the bus.
    ASSERT_TRUE(testing::eventually([&] { return store_->lookup({{"item", "probe"}}).has_value(); },
                                    std::chrono::seconds(20)));
  }

  static inline fs::path* root_ = nullptr;
  static inline BackgroundCommand* dbus_ = nullptr;
  static inline BackgroundCommand* keyring_ = nullptr;
  static inline std::vector<std::unique_ptr<ScopedEnv>> env_;
  std::unique_ptr<SecretStore> store_;
};

const SecretAttributes kItem = {{"application", "tavro-test"}, {"item", "session"}};

TEST_F(PrivateKeyring, StoresFindsReplacesAndClearsOneItem) {
  const std::string secret = R"({"userId":7,"name":"会议 ✓"})";
  SecretAttributes with_issuer = kItem;
  with_issuer["issuer"] = "https://a.test/api";
  {
    auto stored = store_->store("Tavro session", with_issuer, secret);
    ASSERT_TRUE(stored.has_value()) << stored.error();
  }

  auto found = store_->lookup(kItem);
  ASSERT_TRUE(found.has_value()) << found.error();
  EXPECT_EQ(found->value_or(""), secret);
  // The issuer stays on the item.
  EXPECT_EQ(store_->lookup(with_issuer)->value_or(""), secret);
  SecretAttributes other_issuer = kItem;
  other_issuer["issuer"] = "https://b.test/api";
  EXPECT_FALSE(store_->lookup(other_issuer)->has_value());

  ASSERT_TRUE(store_->store("Tavro session", with_issuer, "second").has_value());
  EXPECT_EQ(store_->lookup(kItem)->value_or(""), "second");

  ASSERT_TRUE(store_->clear(kItem).has_value());
  auto gone = store_->lookup(kItem);
  ASSERT_TRUE(gone.has_value());
  EXPECT_FALSE(gone->has_value());
  EXPECT_TRUE(store_->clear(kItem).has_value()) << "clearing nothing is no error";
}

TEST_F(PrivateKeyring, ItemsOfAnotherApplicationAreNotFound) {
  SecretAttributes theirs = {{"application", "someone-else"}, {"item", "session"}};
  ASSERT_TRUE(store_->store("theirs", theirs, "not ours").has_value());
  auto ours = store_->lookup(kItem);
  ASSERT_TRUE(ours.has_value());
  EXPECT_FALSE(ours->has_value());
  ASSERT_TRUE(store_->clear(theirs).has_value());
}

}  // namespace
}  // namespace tavro::platform
