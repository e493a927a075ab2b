/*
 * Runs the asset functions on a small table built in memory, with bodies compressed by the real
 * Brotli encoder. The fixture's tests cover the way from request path to key and from key to
 * decompressed body; the others call the decoder of escapes and the policy builder directly, or
 * use an empty table. Since every miss ends at "/index.html", the key tests cannot tell a rejected
 * escape from an unknown name, and the test of decode_request_path makes that distinction.
 */
#include "shell/assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace shell {
namespace {

// `size` goes in as the room in the buffer and comes back as the bytes written, to which the
// buffer is then cut. Leftover bytes after the stream would make brotli_decompress fail.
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
    add("/assets/guide sample-指.mp3", "mp3");
    add("/assets/index-1a2b3c4d.js", "console.log(1)");
    add("/docs/index.html", "<p>docs</p>");
    add("/index.html", "<p>index</p>");
    // The table's lookup is a binary search, so the entries are sorted before the table gets them.
    // This lets a new asset be added above at any place.
    std::sort(entries_.begin(), entries_.end(), [](auto& a, auto& b) { return a.path < b.path; });
    table_.entries = entries_;
  }
  void add(std::string_view path, std::string_view body) {
    bodies_.push_back(compress(body));
    entries_.push_back({path, bodies_.back()});
  }
  // Room for eight bodies is reserved before the first add, so the five that SetUp adds never make
  // the outer vector reallocate. Raise the number when adding more than eight.
  std::vector<std::vector<std::uint8_t>> bodies_ = [] {
    std::vector<std::vector<std::uint8_t>> v;
    v.reserve(8);
    return v;
  }();
  std::vector<EmbeddedAsset> entries_;
  EmbeddedAssetTable table_;
};

// A miss goes through every fallback: "/assets/missing.js" is also tried as
// "/assets/missing.js.html" and "/assets/missing.js/index.html" before the index answers.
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

// The query is cut off before decoding, so "%3F" becomes a question mark within the name
// "/about?.html", which no entry has. A decoded NUL also stays in the key, so "/about%00" does not
// turn into "/about".
TEST_F(AssetsTest, EscapedPathsAreDecodedBeforeTheLookup) {
  struct Case {
    std::string_view name, request, key;
  } cases[] = {
      {"space and Chinese letter", "/assets/guide%20sample-%E6%8C%87.mp3", "/assets/guide sample-指.mp3"},
      {"lower-case hex", "/assets/guide%20sample-%e6%8c%87.mp3", "/assets/guide sample-指.mp3"},
      {"unescaped name", "/assets/guide sample-指.mp3", "/assets/guide sample-指.mp3"},
      {"escaped letters then a fallback", "/%61bout", "/about.html"},
      {"escaped dot", "/assets/index-1a2b3c4d%2Ejs", "/assets/index-1a2b3c4d.js"},
      {"%2F is a byte of a name, not a separator", "/assets%2Findex-1a2b3c4d.js", "/index.html"},
      {"%2f likewise", "/docs%2findex.html", "/index.html"},
      {"escape cut off at the end", "/about%", "/index.html"},
      {"escape with one digit", "/about%4", "/index.html"},
      {"escape that is no hex", "/about%G1", "/index.html"},
      {"bytes that are no UTF-8", "/assets/guide%20sample-%E6%8C.mp3", "/index.html"},
      {"a NUL byte names no file", "/about%00", "/index.html"},
      {"an escaped ? stays in the name", "/about%3F.html", "/index.html"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_asset_key(table_, c.request), c.key) << c.name;
}

TEST(Assets, DecodeRequestPathDecodesEveryEscapeOrNothing) {
  EXPECT_EQ(decode_request_path("/a%20b/%E6%8C%87"), "/a b/指");
  EXPECT_EQ(decode_request_path("/plain"), "/plain");
  EXPECT_EQ(decode_request_path("/%41%42"), "/AB");
  EXPECT_EQ(decode_request_path("/a%2Fb"), std::nullopt);
  EXPECT_EQ(decode_request_path("/a%zz"), std::nullopt);
  EXPECT_EQ(decode_request_path("/a%2"), std::nullopt);
  // Neither byte equals "/", so the check on single escapes lets both through and the UTF-8 check
  // of the whole result rejects them.
  EXPECT_EQ(decode_request_path("/%C0%AF"), std::nullopt) << "an overlong form is no UTF-8";
}

// Splits the policy into directives, so that each source list is compared exactly and not merely
// searched for in the text.
TEST(Assets, PagePolicyForbidsFramesAndObjectsAndInlineScriptsAndAdmitsTheMediaServer) {
  // Directive name -> its sources, from the product's policy text.
  std::map<std::string, std::string> directives;
  const std::string_view hashes[] = {"'sha256-AAAA'", "'sha256-BBBB'"};
  EmbeddedAssetTable table;
  table.script_hashes = hashes;
  const std::string policy = page_security_policy(table, "http://127.0.0.1:4711");
  std::string_view rest = policy;
  while (!rest.empty()) {
    std::string_view item = rest.substr(0, rest.find(';'));
    // The last directive has no semicolon after it, so its length plus one would exceed what is
    // left; the minimum keeps the removal in bounds.
    rest.remove_prefix(std::min(rest.size(), item.size() + 1));
    while (item.starts_with(' ')) item.remove_prefix(1);
    const auto space = item.find(' ');
    ASSERT_NE(space, std::string_view::npos) << item;
    // A repeated directive must fail here, because browsers heed only the first one of a name.
    EXPECT_TRUE(directives.emplace(std::string(item.substr(0, space)), std::string(item.substr(space + 1))).second)
        << "directive given twice: " << item;
  }
  // A directive missing from the policy reads as an empty string from the map and so fails its
  // comparison.
  EXPECT_EQ(directives["frame-src"], "'none'");
  EXPECT_EQ(directives["child-src"], "'none'");
  EXPECT_EQ(directives["object-src"], "'none'");
  EXPECT_EQ(directives["script-src"], "'self' 'sha256-AAAA' 'sha256-BBBB'")
      << "the embedded scripts, no inline or evaluated script";
  EXPECT_NE(directives["connect-src"].find("https:"), std::string::npos);
  EXPECT_EQ(directives["media-src"], "'self' data: blob: asset: http://127.0.0.1:4711")
      << "the media server's origin the one http source of media";
  EXPECT_EQ(directives["img-src"], "'self' data: blob: asset:");
  EXPECT_EQ(page_security_policy(table).find("127.0.0.1"), std::string::npos) << "no media server, no http media";
}

TEST_F(AssetsTest, ServesDecompressedBodiesWithTheirContentType) {
  auto js = serve_asset(table_, "/assets/index-1a2b3c4d.js");
  ASSERT_TRUE(js.has_value()) << js.error();
  EXPECT_EQ(std::string(js->body.begin(), js->body.end()), "console.log(1)");
  EXPECT_EQ(js->content_type, "application/javascript");
  // No entry matches "/setting", so key, body and type must all be those of the index page.
  auto page = serve_asset(table_, "/setting");
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->key, "/index.html");
  EXPECT_EQ(std::string(page->body.begin(), page->body.end()), "<p>index</p>");
  EXPECT_EQ(page->content_type, "text/html");
}

TEST_F(AssetsTest, CorruptBodyIsAnErrorNotGarbage) {
  std::vector<std::uint8_t> junk = {0xff, 0x00, 0x13, 0x37};
  // Index 0 is "/about.html" because it sorts before the "/assets/" paths; an asset sorting
  // earlier would move it.
  entries_[0].brotli = junk;  // "/about.html"
  table_.entries = entries_;
  auto served = serve_asset(table_, "/about.html");
  ASSERT_FALSE(served.has_value());
  EXPECT_NE(served.error().find("brotli"), std::string::npos);
}

// The error names "/index.html" and not the requested path, since that is the key the fallbacks
// end with.
TEST(Assets, TableWithoutIndexCannotServeUnknownPaths) {
  EmbeddedAssetTable empty;
  auto served = serve_asset(empty, "/anything");
  ASSERT_FALSE(served.has_value());
  EXPECT_EQ(served.error(), "asset `/index.html` is missing from the embedded front end");
}

}  // namespace
}  // namespace shell
