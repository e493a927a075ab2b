// The embedded table against the front end's build output on disk: the same
// files, the same bytes, the right script hashes.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "app-config/context.h"
#include "shell/assets.h"

namespace fs = std::filesystem;

namespace tavro::app_config {
namespace {

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, so it shows up as a mismatch in the comparing test.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A SHA-256 digest has 32 bytes, which become 44 base64 characters plus a terminating NUL, so 64
// bytes are enough. EVP_EncodeBlock's result leaves out the NUL.
std::string csp_hash(const std::string& bytes) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), d);
  unsigned char b64[64];
  int n = EVP_EncodeBlock(b64, d, sizeof d);
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64), n) + "'";
}

std::set<std::string> built_keys() {
  std::set<std::string> keys;
  for (const auto& e : fs::recursive_directory_iterator(WEB_DIST))
    if (e.is_regular_file()) keys.insert("/" + fs::relative(e.path(), WEB_DIST).generic_string());
  return keys;
}

TEST(EmbeddedAssets, HoldsEveryBuiltFileAndNothingElse) {
  const auto table = embedded_asset_table();
  std::set<std::string> embedded;
  for (const auto& e : table.entries) embedded.insert(std::string(e.path));
  EXPECT_EQ(embedded, built_keys());
  EXPECT_TRUE(embedded.contains("/index.html"));
  EXPECT_TRUE(embedded.contains("/.gitkeep")) << "the empty placeholder is carried too";
}

TEST(EmbeddedAssets, EveryBodyDecompressesToTheBuiltBytes) {
  const auto table = embedded_asset_table();
  for (const auto& e : table.entries) {
    auto body = shell::brotli_decompress(e.brotli);
    ASSERT_TRUE(body.has_value()) << e.path;
    // The leading slash has to go: joining a folder with an absolute path would drop WEB_DIST.
    const std::string on_disk = read(fs::path(WEB_DIST) / std::string(e.path.substr(1)));
    EXPECT_EQ(std::string(body->begin(), body->end()), on_disk) << e.path;
  }
}

TEST(EmbeddedAssets, ScriptHashesAreTheDigestsOfEveryScriptInPathOrder) {
  const auto table = embedded_asset_table();
  std::vector<std::string> expected;
  // Walking the sorted keys fixes the order of the hashes, and the vectors below compare position
  // by position.
  for (const auto& key : built_keys())
    if (key.ends_with(".js")) expected.push_back(csp_hash(read(fs::path(WEB_DIST) / key.substr(1))));
  std::vector<std::string> got(table.script_hashes.begin(), table.script_hashes.end());
  // Keeps the comparison from passing with two empty lists.
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(got, expected);
  EXPECT_TRUE(table.page_hashes.empty());
}

TEST(EmbeddedAssets, LookupIsByExactKeyAndUnknownPathsGetIndex) {
  const auto table = embedded_asset_table();
  EXPECT_NE(table.find("/index.html"), nullptr);
  EXPECT_EQ(table.find("index.html"), nullptr);
  EXPECT_EQ(table.find("/INDEX.HTML"), nullptr);
  // find and serve_asset differ on a miss: find gives a null pointer, while serve_asset answers
  // with the index page and reports that page's key.
  auto served = shell::serve_asset(table, "/setting");
  ASSERT_TRUE(served.has_value());
  EXPECT_EQ(served->key, "/index.html");
  EXPECT_EQ(std::string(served->body.begin(), served->body.end()), read(fs::path(WEB_DIST) / "index.html"));
}

}  // namespace
}  // namespace tavro::app_config
