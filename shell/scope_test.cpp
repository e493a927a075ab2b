/*
 * Checks path patterns, canonical paths, URL patterns and the file scope built on them. The pure
 * matching tests are tables of pattern, candidate and expected answer, and need no files. The link
 * test makes real folders and symbolic links in a temporary Folder, because canonical_path reads
 * the disk. The last test combines resolved patterns with grants added at run time in an FsScope.
 */
#include "shell/scope.h"

#include "shell/fs_scope.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

namespace shell {
namespace {

namespace fs = std::filesystem;

// A fresh folder, removed at the end (the shared test helpers sit above the
// shell, so the shell's own tests keep their own).
class Folder {
 public:
  Folder() {
    // mkdtemp writes the final name over the X's, so it needs a writable buffer of our own; path_
    // copies the result before the buffer goes.
    std::string pattern = (fs::temp_directory_path() / "scope-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  // remove_all deletes symbolic links themselves and doesn't follow them.
  ~Folder() { fs::remove_all(path_); }
  fs::path operator/(const fs::path& rel) const { return path_ / rel; }

 private:
  fs::path path_;
};

TEST(PathPatterns, StarStaysInOneLevelAndTrailingStarStarIsEverythingBelow) {
  PathVariables v;
  // These folders needn't exist: canonical_path keeps missing parts as written.
  v.app_data = "/srv/app";
  v.home = "/srv/home";
  struct Case {
    const char* pattern;
    const char* path;
    bool matches;
  };
  const Case cases[] = {
      {"$APPDATA", "/srv/app", true},          {"$APPDATA", "/srv/app/x", false},
      {"$APPDATA/*", "/srv/app/x", true},      {"$APPDATA/*", "/srv/app/x/y", false},
      {"$APPDATA/*", "/srv/app", false},       {"$APPDATA/**", "/srv/app/x/y/z", true},
      {"$APPDATA/**", "/srv/app", false},      {"$APPDATA/audio/**", "/srv/app/audio/a.wav", true},
      {"$APPDATA/audio/**", "/srv/app/audiox/a.wav", false}, {"$APPDATA/**/*.wav", "/srv/app/a.wav", true},
      {"$APPDATA/**/*.wav", "/srv/app/a/b/c.wav", true},     {"$APPDATA/**/*.wav", "/srv/app/a/b/c.mp3", false},
      {"$HOME/**", "/srv/homework/x", false},  {"$HOME/**", "/srv/home/.hidden", true},
  };
  for (const auto& c : cases) {
    auto p = PathPattern::resolve(c.pattern, v);
    ASSERT_TRUE(p.has_value()) << c.pattern;
    EXPECT_EQ(p->matches(c.path), c.matches) << c.pattern << " ~ " << c.path;
  }
}

TEST(PathPatterns, UnknownOrEmptyVariablesResolveToNothing) {
  PathVariables v;
  v.app_data = "/srv/app";
  // Each line reaches a different refusal: a name that isn't in the table, a known variable whose
  // folder is unset, and a pattern that doesn't begin with "$".
  EXPECT_EQ(PathPattern::resolve("$LOCALAPPDATA/**", v).error(), "unknown path variable $LOCALAPPDATA");
  EXPECT_EQ(PathPattern::resolve("$RESOURCE", v).error(), "no folder for $RESOURCE");
  EXPECT_EQ(PathPattern::resolve("/etc/**", v).error(), "path pattern without a base folder: /etc/**");
}

TEST(PathPatterns, CanonicalPathsResolveLinksAndDotsBeforeMatching) {
  Folder tmp;
  fs::create_directories(tmp / "real" / "sub");
  fs::create_symlink(tmp / "real", tmp / "alias");
  fs::create_symlink(tmp / "real" / "sub", tmp / "real" / "sub-link");
  // Expected values go through fs::canonical because the temporary folder may itself be reached
  // through a link.
  EXPECT_EQ(canonical_path(tmp / "alias" / "sub" / ".." / "new.txt"), fs::canonical(tmp / "real") / "new.txt");
  // Only "alias" exists and is resolved; the two missing levels are kept after it.
  EXPECT_EQ(canonical_path(tmp / "alias" / "missing" / "deeper"), fs::canonical(tmp / "real") / "missing" / "deeper");
  // The link in the parent is resolved, but the last name stays "sub-link" and doesn't become
  // "sub".
  EXPECT_EQ(canonical_parent_path(tmp / "alias" / "sub-link"), fs::canonical(tmp / "real") / "sub-link");
  EXPECT_FALSE(canonical_path("relative/path").has_value());
  PathVariables v;
  v.app_data = tmp / "alias";  // the folder itself reached through a link
  auto p = PathPattern::resolve("$APPDATA/**", v);
  ASSERT_TRUE(p.has_value());
  EXPECT_TRUE(p->matches(*canonical_path(tmp / "alias" / "sub" / "a")));
  // The ".." applies after the link is followed, so this names a sibling of "real", outside the
  // pattern's folder.
  EXPECT_FALSE(p->matches(*canonical_path(tmp / "alias" / ".." / "elsewhere")));
}

TEST(UrlPatterns, SchemeHostPortAndRest) {
  struct Case {
    const char* pattern;
    const char* url;
    bool matches;
  };
  const Case cases[] = {
      {"http://*:*", "http://127.0.0.1:8080/a?b", true}, {"http://*:*", "http://example.com/", true},
      {"http://*:*", "HTTP://Example.com/", true},        {"http://*:*", "https://example.com/", false},
      {"https://*:*", "https://[::1]:443/x", true},       {"https://*:*", "ftp://example.com/", false},
      {"http://*", "http://user@host/", true},            {"http://*", "http:host", false},
      {"mailto:*", "mailto:a@b.c", true},                 {"tel:*", "tel:+123", true},
      {"mailto:*", "ms-settings:privacy", false},         {"*", "anything:at-all", true},
      {"https://*.example.com", "https://a.example.com/x", true},
      {"https://*.example.com", "https://a.example.org/x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlPattern(c.pattern).matches(c.url), c.matches) << c.pattern << " ~ " << c.url;
}

TEST(FsScopes, WritesNeedAWritePatternOrAWritableGrant) {
  Folder tmp;
  PathVariables v;
  v.app_data = tmp / "app";
  v.home = tmp / "home";
  // The first list admits reads in both folders, the second admits writes in the app folder only;
  // no grant exists yet.
  FsScope scope({*PathPattern::resolve("$APPDATA/**", v), *PathPattern::resolve("$HOME/**", v)},
                {*PathPattern::resolve("$APPDATA/**", v)}, {});
  EXPECT_TRUE(scope.is_allowed(tmp / "home" / "a.txt", FsScope::Access::Read));
  EXPECT_FALSE(scope.is_allowed(tmp / "home" / "a.txt", FsScope::Access::Write));
  EXPECT_TRUE(scope.is_allowed(tmp / "app" / "a.txt", FsScope::Access::Write));
  scope.allow_file(tmp / "home" / "a.txt", /*writable=*/true);
  // The same write was refused above, so the writable grant alone made the difference.
  EXPECT_TRUE(scope.is_allowed(tmp / "home" / "a.txt", FsScope::Access::Write));
  scope.allow_directory(tmp / "dropped", true);
  // The directory grant admits the folder itself as well as paths several levels below it.
  EXPECT_TRUE(scope.is_allowed(tmp / "dropped", FsScope::Access::Read));
  EXPECT_TRUE(scope.is_allowed(tmp / "dropped" / "x" / "y", FsScope::Access::Read));
  // This grant wasn't made writable, and no write pattern covers the folder, so reading is all it
  // gives.
  EXPECT_FALSE(scope.is_allowed(tmp / "dropped" / "x", FsScope::Access::Write));
}

}  // namespace
}  // namespace shell
