/*
 * Loads the engine library from the build's plugins folder through both loaders and checks what
 * they leave behind: the trace lines, the redirect logs and the file behind descriptor 1. The
 * fixture gives each loader test a temporary base folder with a link to those plugins, so logs
 * start empty. The last test loads nothing and checks only how a given back-end folder is
 * resolved, accepted or refused.
 */
#include "bindings/vantor_sys/engine_loader.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "bindings/vantor_sys/engine_dll.h"
#include "fixtures.h"

namespace tavro::vantor_sys {
namespace {

namespace fs = std::filesystem;
using vantor::testing::TempDir;

// The file behind a descriptor, as device and inode.
std::pair<dev_t, ino_t> file_of(int fd) {
  // Zeroed first, so a closed descriptor, on which fstat fails, reads as {0, 0} and not as stack
  // garbage.
  struct stat st {};
  ::fstat(fd, &st);
  // An inode number is unique only within one device, so both are needed to tell two files apart.
  return {st.st_dev, st.st_ino};
}

class EngineLoaderTest : public testing::Test {
 protected:
  // The link makes base/plugins resolve to a folder outside the temporary one, which is why the
  // refusal test expects its canonical path.
  EngineLoaderTest() { fs::create_directory_symlink(fs::path(TAVRO_BIN_DIR) / "plugins", base_ / "plugins"); }

  std::vector<std::string> trace() const {
    std::vector<std::string> lines;
    std::ifstream in(base_ / "logs/vantor-ffi-trace.log");
    // Cuts the time stamp, which no test can predict: "1700000000123 load dll done" becomes "load
    // dll done". A line without a blank stays whole, as npos + 1 is 0.
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find(' ') + 1));
    return lines;
  }
  std::size_t stdio_logs() const {
    std::size_t n = 0;
    std::error_code ec;
    // With the error code a missing logs folder gives an empty range and the count 0 instead of an
    // exception.
    for (const auto& e : fs::directory_iterator(base_ / "logs", ec))
      n += e.path().filename().string().starts_with("vantor-native-stdio-");
    return n;
  }

  TempDir base_;
};

TEST_F(EngineLoaderTest, ABatchLoadTracesItsStepsAndRedirectsUntilReleased) {
  // Taken before the load, as descriptor 1 points at the log while `loaded` lives. The inner block
  // ends that life, so the second comparison sees the restored descriptor.
  const auto console = file_of(1);
  {
    auto loaded = engine_load("Vulkan", base_.path(), std::nullopt);
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_NE(loaded->entry_points.vantor_init, nullptr);
    EXPECT_EQ(loaded->trace_log, base_ / "logs/vantor-ffi-trace.log");
    EXPECT_TRUE(loaded->redirect.has_value());
    EXPECT_NE(file_of(1), console);
  }
  EXPECT_EQ(file_of(1), console);
  const auto lines = trace();
  // The five lines are start, redirect, the two library lines and done. ASSERT stops here on a
  // short log, before the indexes below run past its end.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "new start backend=Vulkan basePath=" + base_.path().string() + " pluginBackendDir=");
  EXPECT_TRUE(lines[1].starts_with("stdio redirect enabled path="));
  EXPECT_EQ(lines[2], "load dll start path=" +
                          (base_ / "plugins/vantor/vantor-linux-x64-sdk-release/bin/libvantor.so").string());
  EXPECT_EQ(lines[3], "load dll done");
  EXPECT_TRUE(lines[4].starts_with("new done backend=Vulkan elapsedMs=")) << lines[4];
}

TEST_F(EngineLoaderTest, AStreamLoadHasItsOwnLinesAndNoLibraryLines) {
  // A blank text counts as no folder given, so the load succeeds with the chosen one, yet the
  // start line keeps both blanks as they came.
  auto loaded = engine_stream_load("Apple", base_.path(), std::string("  "));
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  const auto lines = trace();
  // Start, redirect and done; the line between the two checked ones is the redirect's.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "stream new start backend=Apple basePath=" + base_.path().string() + " pluginBackendDir=  ");
  EXPECT_TRUE(lines[2].starts_with("stream new done backend=Apple elapsedMs="));
}

TEST_F(EngineLoaderTest, AFailedLookUpReleasesTheRedirect) {
  const auto console = file_of(1);
  // Has no plugins folder, so the look-up fails after the redirect has begun.
  TempDir other;
  auto loaded = engine_load("Cpu", other.path(), std::nullopt);
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error(), "vantor DLL not found under backend dir: " +
                                (other / "plugins/vantor/vantor-linux-x64-sdk-release").string());
  // The redirect had begun (its log exists) and is over.
  EXPECT_FALSE(fs::is_empty(other / "logs"));
  EXPECT_EQ(file_of(1), console);
}

TEST_F(EngineLoaderTest, AFolderOutsideThePluginsIsRefusedBeforeTheRedirect) {
  auto loaded = engine_load("Cpu", base_.path(), std::string("/usr/lib"));
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error(), "pluginBackendDir must lie inside " + fs::canonical(base_ / "plugins").string() + ": /usr/lib");
  // The start line is traced before the folder is checked and the redirect comes after, so a
  // refusal leaves one trace line and no redirect log.
  EXPECT_EQ(stdio_logs(), 0u);
  EXPECT_EQ(trace().size(), 1u);  // only the start line
}

TEST(PluginBackendDir, OnlyPathsBelowThePluginsFolderMadeCanonicalAreTaken) {
  TempDir exe;
  fs::create_directories(exe / "plugins/vantor/backend/bin");
  // Begins with the same letters as "plugins", so a plain text prefix test would wrongly take it.
  fs::create_directories(exe / "plugins-old/backend");
  fs::create_directories(exe / "outside");
  // An empty file will do, as the path is only resolved and never loaded.
  vantor::testing::write_text(exe / "plugins/vantor/backend/bin/libvantor.so", "");
  // The two links cross the border in opposite directions: what counts is where a path ends, not
  // how it is spelled.
  fs::create_directory_symlink(exe / "outside", exe / "plugins/vantor/escape");
  fs::create_directory_symlink(exe / "plugins/vantor/backend", exe / "inside-link");
  const fs::path plugins = fs::canonical(exe / "plugins");
  const struct {
    std::string given;
    std::optional<fs::path> taken;
  } cases[] = {
      {(exe / "plugins/vantor/backend").string(), plugins / "vantor/backend"},
      {(exe / "plugins/vantor/backend/bin/libvantor.so").string(), plugins / "vantor/backend/bin/libvantor.so"},
      {(exe / "plugins/vantor/not-there").string(), plugins / "vantor/not-there"},
      {(exe / "plugins/vantor/backend/../backend").string(), plugins / "vantor/backend"},
      {(exe / "inside-link").string(), plugins / "vantor/backend"},  // a link from outside into the folder
      {(exe / "plugins").string(), std::nullopt},                    // the folder itself
      {(exe / "plugins/").string(), std::nullopt},
      {(exe / "plugins-old/backend").string(), std::nullopt},
      {(exe / "plugins/vantor/escape").string(), std::nullopt},  // a link inside that leads out
      {(exe / "plugins/../outside").string(), std::nullopt},
      {"/", std::nullopt},
      {"vantor/backend", std::nullopt},  // relative to the working folder, not to the program
  };
  for (const auto& c : cases) {
    const auto got = confine_plugin_backend_dir(exe.path(), c.given);
    if (c.taken) {
      ASSERT_TRUE(got.has_value()) << c.given << ": " << got.error();
      EXPECT_EQ(*got, *c.taken) << c.given;
    } else {
      ASSERT_FALSE(got.has_value()) << c.given << " gave " << *got;
      // The message names the plugins folder in canonical form but quotes the given path
      // unresolved.
      EXPECT_EQ(got.error(), "pluginBackendDir must lie inside " + plugins.string() + ": " + c.given);
    }
  }
}

}  // namespace
}  // namespace tavro::vantor_sys
