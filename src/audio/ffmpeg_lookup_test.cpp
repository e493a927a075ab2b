/*
 * Checks the order in which ffmpeg_locate tries its places, using temporary folders for the source
 * tree and the executable. The two folders differ, so the returned path tells which step won. The
 * last test instead looks at the program folder that the build made.
 */
#include "audio/ffmpeg_lookup.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace tavro::audio {
namespace {

using testing_support::TempDir;
using testing_support::write_text;

class FfmpegLookupTest : public testing::Test {
 protected:
  // The executable's plugin folder is made but left empty; a test that wants step 2 to succeed
  // calls place_beside_executable. The configured tool is there from the start.
  FfmpegLookupTest() {
    std::filesystem::create_directories(root_ / "src");
    std::filesystem::create_directories(exe_ / "plugins" / "ffmpeg");
    std::filesystem::create_directories(root_ / "tools");
    write_text(root_ / "tools" / "ffmpeg", "#!/bin/sh\n");
  }
  // The order follows the struct's fields: source_root, native_dir, exe_dir.
  FfmpegLookup dev() const { return {root_.path(), root_ / "src", exe_.path()}; }
  void configure(const std::string& json) const { write_text(root_ / "local-transcription.config.json", json); }
  void place_beside_executable() const { write_text(exe_ / "plugins" / "ffmpeg" / "ffmpeg", "#!/bin/sh\n"); }

  TempDir root_;
  TempDir exe_;
};

// Both files exist here, so only the order of the steps decides.
TEST_F(FfmpegLookupTest, TheDevelopmentConfigurationComesFirst) {
  place_beside_executable();
  configure(R"({"nativeLibraries":{"ffmpeg":{"absolutePath":")" + (root_ / "tools" / "ffmpeg").string() + R"("}}})");
  EXPECT_EQ(ffmpeg_locate(dev()), root_ / "tools" / "ffmpeg");
}

// The text starts with two byte order marks, and the path has ASCII white space in front and an
// ideographic space (U+3000) behind. In the raw string \t and \n are JSON escapes, which the
// parser turns into white space.
TEST_F(FfmpegLookupTest, AConfiguredPathIsTrimmedAndRelativeToTheRootBehindAnyByteOrderMarks) {
  configure("\xEF\xBB\xBF\xEF\xBB\xBF" R"({"nativeLibraries":{"ffmpeg":{"absolutePath":" \t\n tools/ffmpeg )"
            "\xE3\x80\x80" R"("}}})");
  EXPECT_EQ(ffmpeg_locate(dev()), root_ / "tools" / "ffmpeg");
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct BadConfig {
  const char* name;
  std::string text;
};

class FfmpegLookupBadConfig : public FfmpegLookupTest, public testing::WithParamInterface<BadConfig> {};

TEST_P(FfmpegLookupBadConfig, PassesSilentlyToTheExecutablesFolder) {
  place_beside_executable();
  configure(GetParam().text);
  EXPECT_EQ(ffmpeg_locate(dev()), exe_ / "plugins" / "ffmpeg" / "ffmpeg");
}

// The "missing_file" entry is a well-formed configuration: it passes every check in configured()
// and is dropped only because the file does not exist.
INSTANTIATE_TEST_SUITE_P(
    Configs, FfmpegLookupBadConfig,
    testing::Values(BadConfig{"not_json", "{nativeLibraries"}, BadConfig{"no_member", R"({"nativeLibraries":{}})"},
                    BadConfig{"not_a_string", R"({"nativeLibraries":{"ffmpeg":{"absolutePath":42}}})"},
                    BadConfig{"blank", R"({"nativeLibraries":{"ffmpeg":{"absolutePath":"  "}}})"},
                    BadConfig{"missing_file", R"({"nativeLibraries":{"ffmpeg":{"absolutePath":"tools/none"}}})"},
                    BadConfig{"not_an_object", R"([1,2])"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FfmpegLookupTest, WithNothingFoundTheSourceTreeFallbackIsTakenAsItIs) {
  EXPECT_EQ(ffmpeg_locate(dev()), root_ / "src" / "plugins" / "ffmpeg" / "ffmpeg");
}

// The configuration names a tool that exists, but without source_root it is not read. The path is
// the same before and after the file is placed: first as the fallback, then as step 2.
TEST_F(FfmpegLookupTest, AProgramOutsideDevelopmentBuildsLooksOnlyBesideItself) {
  configure(R"({"nativeLibraries":{"ffmpeg":{"absolutePath":"tools/ffmpeg"}}})");
  const FfmpegLookup installed{std::nullopt, std::nullopt, exe_.path()};
  EXPECT_EQ(ffmpeg_locate(installed), exe_ / "plugins" / "ffmpeg" / "ffmpeg") << "taken even though it is missing";
  place_beside_executable();
  EXPECT_EQ(ffmpeg_locate(installed), exe_ / "plugins" / "ffmpeg" / "ffmpeg");
}

TEST(FfmpegLookupBuild, TheBuiltProgramsFolderHoldsDebiansFfmpeg) {
  const auto beside = std::filesystem::path(TAVRO_BIN_DIR) / "plugins" / "ffmpeg" / "ffmpeg";
  ASSERT_TRUE(std::filesystem::is_symlink(beside));
  // read_symlink gives the link's own text without resolving it, so TAVRO_FFMPEG must match what
  // the build wrote.
  EXPECT_EQ(std::filesystem::read_symlink(beside), std::filesystem::path(TAVRO_FFMPEG));
  const FfmpegLookup program{std::nullopt, std::nullopt, std::filesystem::path(TAVRO_BIN_DIR)};
  EXPECT_EQ(ffmpeg_locate(program), beside);
}

}  // namespace
}  // namespace tavro::audio
