#include "shell/asset_protocol.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace shell {
namespace {

namespace fs = std::filesystem;

TEST(AssetProtocol, UrlsEncodeEveryByteButTheUnreservedOnes) {
  EXPECT_EQ(asset_url("/home/a b/录音 1.wav"),
            "asset://localhost/%2Fhome%2Fa%20b%2F%E5%BD%95%E9%9F%B3%201.wav");
  EXPECT_EQ(asset_url("/x/A-z_0.9~"), "asset://localhost/%2Fx%2FA-z_0.9~");
  EXPECT_EQ(asset_url("/x/it's (1)*!"), "asset://localhost/%2Fx%2Fit's%20(1)*!");
}

TEST(AssetProtocol, ServesOnlyRegularFilesInTheScopeByTheirCanonicalPath) {
  std::string pattern = (fs::temp_directory_path() / "asset-test-XXXXXX").string();
  const fs::path tmp = fs::canonical(::mkdtemp(pattern.data()));
  fs::create_directories(tmp / "data" / "audio");
  fs::create_directories(tmp / "outside");
  std::ofstream(tmp / "data" / "audio" / "a b.wav") << "RIFF";
  std::ofstream(tmp / "outside" / "secret.txt") << "no";
  fs::create_symlink(tmp / "outside" / "secret.txt", tmp / "data" / "link.txt");
  PathVariables v;
  v.app_data = tmp / "data";
  const std::vector<PathPattern> scope = {*PathPattern::resolve("$APPDATA/**", v)};
  auto request = [&](const fs::path& p) {
    return asset_file(std::string_view(asset_url(p)).substr(kAssetUrlPrefix.size() - 1), scope);
  };
  EXPECT_EQ(request(tmp / "data" / "audio" / "a b.wav"), tmp / "data" / "audio" / "a b.wav");
  EXPECT_EQ(asset_file("/" + (tmp / "data" / "audio" / "a b.wav").string(), scope).value(),
            tmp / "data" / "audio" / "a b.wav")
      << "slashes need not be encoded";
  struct Refused {
    fs::path path;
    int status;
  };
  for (const auto& [path, status] : {Refused{tmp / "outside" / "secret.txt", 403}, Refused{tmp / "data" / "link.txt", 403},
                                     Refused{tmp / "data" / "audio" / ".." / ".." / "outside" / "secret.txt", 403},
                                     Refused{tmp / "data" / "audio", 403}, Refused{tmp / "data" / "missing.wav", 404}}) {
    auto r = request(path);
    ASSERT_FALSE(r.has_value()) << path;
    EXPECT_EQ(r.error().status, status) << path << ": " << r.error().text;
  }
  EXPECT_EQ(asset_file("/relative%2Fpath", scope).error().status, 403);
  EXPECT_EQ(asset_file("/%2Fbad%2", scope).error().status, 403);
  fs::remove_all(tmp);
}

TEST(AssetProtocol, RangesAsAPlayerAsksForThem) {
  struct Case {
    std::optional<std::string_view> header;
    std::uint64_t size;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> range;  // none: the whole file
    bool satisfiable = true;
  };
  const Case cases[] = {
      {std::nullopt, 100, std::nullopt},
      {"bytes=0-", 100, std::pair{0, 99}},
      {"bytes=10-19", 100, std::pair{10, 19}},
      {"bytes=90-200", 100, std::pair{90, 99}},
      {"bytes=-10", 100, std::pair{90, 99}},
      {"bytes=-500", 100, std::pair{0, 99}},
      {"bytes=0-1048576000", 2000000000, std::pair{0, 1023}},
      {"bytes=100-", 100, std::nullopt, false},
      {"bytes=-0", 100, std::nullopt, false},
      {"bytes=0-1,5-6", 100, std::nullopt},
      {"items=0-1", 100, std::nullopt},
      {"bytes=5-1", 100, std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = requested_range(c.header, c.size, 1024);
    const std::string shown(c.header.value_or("(none)"));
    ASSERT_EQ(r.has_value(), c.satisfiable) << shown;
    if (!r) continue;
    ASSERT_EQ(r->has_value(), c.range.has_value()) << shown;
    if (*r) EXPECT_EQ(std::pair((*r)->first, (*r)->last), *c.range) << shown;
  }
}

}  // namespace
}  // namespace shell
