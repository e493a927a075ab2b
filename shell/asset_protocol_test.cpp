/*
 * Checks three things: how a path becomes a URL, which files a request may open, and how a Range
 * header is read. The file tests work on a real temporary tree and send each path through
 * asset_url before asset_file, so encoder and decoder are tried as a pair. The range test touches
 * no file and runs a table of headers against requested_range.
 */
#include "shell/asset_protocol.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/testing/temp_dir.h"
#include "shell/asset_scope_world.h"

namespace shell {
namespace {

namespace fs = std::filesystem;
using tavro::platform::testing::write_text;

TEST(AssetProtocol, UrlsEncodeEveryByteButTheUnreservedOnes) {
  EXPECT_EQ(asset_url("/home/a b/录音 1.wav"),
            "asset://localhost/%2Fhome%2Fa%20b%2F%E5%BD%95%E9%9F%B3%201.wav");
  EXPECT_EQ(asset_url("/x/A-z_0.9~"), "asset://localhost/%2Fx%2FA-z_0.9~");
  EXPECT_EQ(asset_url("/x/it's (1)*!"), "asset://localhost/%2Fx%2Fit's%20(1)*!");
}

// Reads from the descriptor's current offset, so it yields the whole file only because AssetFile
// hands its descriptor over at offset 0.
std::string bytes_of(int fd) {
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  return out;
}

class AssetFiles : public testing::AssetScopeWorld {
 protected:
  std::expected<AssetFile, AssetRefusal> request(const fs::path& p) const {
    return asset_file(std::string_view(asset_url(p)).substr(kAssetUrlPrefix.size() - 1), *scope_);
  }

};

TEST_F(AssetFiles, ServesOnlyRegularFilesInTheScopeByTheirCanonicalPath) {
  write_text(tmp_ / "data" / "audio" / "a b.wav", "RIFF");
  write_text(tmp_ / "outside" / "secret.txt", "no");
  fs::create_symlink(tmp_ / "outside" / "secret.txt", tmp_ / "data" / "link.txt");
  // Nothing ever writes to this FIFO, so an open that waited for a writer would hang the test
  // instead of failing it.
  ASSERT_EQ(::mkfifo((tmp_ / "data" / "fifo.wav").c_str(), 0600), 0);
  auto served = request(tmp_ / "data" / "audio" / "a b.wav");
  ASSERT_TRUE(served.has_value()) << served.error().text;
  EXPECT_EQ(served->path, tmp_ / "data" / "audio" / "a b.wav");
  EXPECT_EQ(served->size, 4u);
  EXPECT_EQ(bytes_of(served->fd.get()), "RIFF");
  // The request starts with two slashes here: the first belongs to the URL, the second to the
  // absolute path.
  EXPECT_EQ(asset_file("/" + (tmp_ / "data" / "audio" / "a b.wav").string(), *scope_).value().path,
            tmp_ / "data" / "audio" / "a b.wav")
      << "slashes need not be encoded";
  struct Refused {
    fs::path path;
    int status;
  };
  // The link has its name inside the scope and its target outside, and the ".." path starts inside
  // and climbs out. Only the missing file, whose place the scope admits, gets 404.
  for (const auto& [path, status] : {Refused{tmp_ / "outside" / "secret.txt", 403}, Refused{tmp_ / "data" / "link.txt", 403},
                                     Refused{tmp_ / "data" / "audio" / ".." / ".." / "outside" / "secret.txt", 403},
                                     Refused{tmp_ / "data" / "audio", 403}, Refused{tmp_ / "data" / "fifo.wav", 403},
                                     Refused{tmp_ / "data" / "missing.wav", 404}}) {
    auto r = request(path);
    ASSERT_FALSE(r.has_value()) << path;
    EXPECT_EQ(r.error().status, status) << path << ": " << r.error().text;
  }
  // Without the URL's own slash this decodes to "relative/path", which is not absolute; the next
  // request ends in a cut-off escape.
  EXPECT_EQ(asset_file("/relative%2Fpath", *scope_).error().status, 403);
  EXPECT_EQ(asset_file("/%2Fbad%2", *scope_).error().status, 403);
}

// What the scheme serves while a folder on the way turns into a link to
// outside and back holds the inside bytes, never the outside ones.
TEST_F(AssetFiles, AFolderSwappedForALinkDuringRequestsServesNoOutsideByte) {
  expect_no_outside_byte_while_swapped(3000, [&](const fs::path& file) -> std::optional<std::string> {
    auto served = request(file);
    if (!served) return std::nullopt;
    return bytes_of(served->fd.get());
  });
}

TEST(AssetProtocol, RangesAsAPlayerAsksForThem) {
  struct Case {
    std::optional<std::string_view> header;
    std::uint64_t size;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> range;  // none: the whole file
    // False expects an error result, and then `range` is not compared.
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
    // With a longest part of 1024, the request for bytes 0 to 1048576000 comes back as 0 to 1023.
    // A suffix counts from the end: "-10" of 100 bytes starts at 100 - 10 = 90.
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
