// The built-in updater configuration: it reads, its key is a minisign public
// key, and the build's own key pair signs what that key verifies.
#include "app-config/updater_config.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <string>

#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"
#include "updater/config.h"

namespace tavro::app_config {
namespace {

// The output buffer starts as long as the text, which is ample, since four characters give three
// bytes. EVP_DecodeBlock counts padding as zero bytes: "QQ==" returns 3, an 'A' and two zeros, and
// the loop strips those zeros. It would strip real trailing zeros as well, so this suits text
// only. A negative result fails the expectation and gives an empty string.
std::string base64_decoded(std::string_view text) {
  std::string out(text.size(), '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  EXPECT_GE(n, 0);
  out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  while (!out.empty() && out.back() == '\0') out.pop_back();
  return out;
}

TEST(BuiltInUpdaterConfig, ReadsWithItsSwitchesKeyAndWindowsSettings) {
  auto config = updater::load_updater_config(updater_plugin_config());
  // Ends the test on a failed load, because the lines below dereference config.
  ASSERT_TRUE(config) << config.error();
  EXPECT_TRUE(config->dangerous_insecure_transport_protocol);
  EXPECT_FALSE(config->dangerous_accept_invalid_certs);
  EXPECT_FALSE(config->dangerous_accept_invalid_hostnames);
  EXPECT_TRUE(config->endpoints.empty());
  // The key's own text: its length follows the key id, whose leading zeros
  // the comment line leaves out.
  EXPECT_EQ(config->pubkey, updater_pubkey());
  ASSERT_TRUE(config->windows);
  EXPECT_TRUE(config->windows->installer_args.empty());
  EXPECT_EQ(config->windows->install_mode, updater::WindowsUpdateInstallMode::passive);
}

TEST(BuiltInUpdaterConfig, TheKeyIsAMinisignPublicKeyWithItsCommentLine) {
  const std::string file = base64_decoded(updater_pubkey());
  EXPECT_TRUE(file.starts_with("untrusted comment: minisign public key ")) << file;
  const std::size_t line = file.find('\n');
  ASSERT_NE(line, std::string::npos);
  // The second line without its newline. If no newline follows, find gives npos, the count becomes
  // huge and substr stops at the end of the text.
  const std::string key = file.substr(line + 1, file.find('\n', line + 1) - line - 1);
  // 42 bytes in base64: 2 of algorithm, 8 of key id and 32 of key, so 42 / 3 * 4 = 56 characters
  // with no padding.
  EXPECT_EQ(key.size(), 56u);
  // The algorithm bytes "Ed" begin with the twelve bits that encode as "RW".
  EXPECT_TRUE(key.starts_with("RW")) << key;
}

TEST(BuiltInUpdaterConfig, TheBuildsKeyPairSignsWhatTheBuiltInKeyVerifies) {
  const std::filesystem::path secret = std::filesystem::path(TAVRO_UPDATER_SIGNING_DIR) / "minisign.key";
  if (!std::filesystem::exists(secret)) GTEST_SKIP() << "the build was given a public key of its own";
  testing_support::TempDir dir;
  const auto package = dir / "package.tar.gz";
  testing_support::write_text(package, "package bytes");
  testing_support::write_text(dir / "minisign.pub", base64_decoded(updater_pubkey()));
  ASSERT_EQ(testing_support::run_command({"minisign", "-S", "-s", secret.string(), "-m", package.string()}), 0);
  EXPECT_EQ(testing_support::run_command({"minisign", "-V", "-p", (dir / "minisign.pub").string(), "-m", package.string()}), 0);
  // The signature from the first command still lies beside the package, so only the changed
  // content can make the same verification fail.
  testing_support::write_text(package, "other bytes");
  EXPECT_NE(testing_support::run_command({"minisign", "-V", "-p", (dir / "minisign.pub").string(), "-m", package.string()}), 0);
}

}  // namespace
}  // namespace tavro::app_config
