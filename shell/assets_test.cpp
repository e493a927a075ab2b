#include "shell/assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace shell {
namespace {

std::vector<std::uint8_t> compress(std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

class AssetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    add("/about.html", "<p>about</p>");
    add("/assets/index-1a2b3c4d.js", "console.log(1)");
    add("/docs/index.html", "<p>docs</p>");
    add("/index.html", "<p>index</p>");
    std::sort(entries_.begin(), entries_.end(), [](auto& a, auto& b) { return a.path < b.path; });
    table_.entries = entries_;
  }
  void add(std::string_view path, std::string_view body) {
    bodies_.push_back(compress(body));
    entries_.push_back({path, bodies_.back()});
  }
  std::vector<std::vector<std::uint8_t>> bodies_ = [] {
    std::vector<std::vector<std::uint8_t>> v;
    v.reserve(8);
    return v;
  }();
  std::vector<EmbeddedAsset> entries_;
  EmbeddedAssetTable table_;
};

TEST_F(AssetsTest, RequestPathsResolveWithTheirFallbacks) {
  struct Case {
    std::string_view request, key;
  } cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/index-1a2b3c4d.js", "/assets/index-1a2b3c4d.js"},
      {"/about", "/about.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/setting", "/index.html"},
      {"/assets/missing.js", "/index.html"},
      {"/index.html?x=1#/route", "/index.html"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_asset_key(table_, c.request), c.key) << c.request;
}

TEST_F(AssetsTest, ServesDecompressedBodiesWithTheirContentType) {
  auto js = serve_asset(table_, "/assets/index-1a2b3c4d.js");
  ASSERT_TRUE(js.has_value()) << js.error();
  EXPECT_EQ(std::string(js->body.begin(), js->body.end()), "console.log(1)");
  EXPECT_EQ(js->content_type, "application/javascript");
  auto page = serve_asset(table_, "/setting");
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->key, "/index.html");
  EXPECT_EQ(std::string(page->body.begin(), page->body.end()), "<p>index</p>");
  EXPECT_EQ(page->content_type, "text/html");
}

TEST_F(AssetsTest, CorruptBodyIsAnErrorNotGarbage) {
  std::vector<std::uint8_t> junk = {0xff, 0x00, 0x13, 0x37};
  entries_[0].brotli = junk;  // "/about.html"
  table_.entries = entries_;
  auto served = serve_asset(table_, "/about.html");
  ASSERT_FALSE(served.has_value());
  EXPECT_NE(served.error().find("brotli"), std::string::npos);
}

TEST(Assets, TableWithoutIndexCannotServeUnknownPaths) {
  EmbeddedAssetTable empty;
  auto served = serve_asset(empty, "/anything");
  ASSERT_FALSE(served.has_value());
  EXPECT_EQ(served.error(), "asset `/index.html` is missing from the embedded front end");
}

}  // namespace
}  // namespace shell
