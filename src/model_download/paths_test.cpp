/*
 * Checks the folder layout of a model, the stripping of a base and the path texts on literal
 * paths, none of which has to exist on disk.
 */
#include "model_download/paths.h"

#include <gtest/gtest.h>

namespace tavro::model_download {
namespace {

TEST(ModelPaths, NameEveryFolderAndFileFromTheId) {
  const ModelPaths p = model_paths("/data/app", "base-en");
  EXPECT_EQ(p.downloads_dir, "/data/app/model-downloads/transcription");
  EXPECT_EQ(p.part_file, "/data/app/model-downloads/transcription/base-en.part");
  EXPECT_EQ(p.models_root, "/data/app/models/transcription");
  EXPECT_EQ(p.model_dir, "/data/app/models/transcription/base-en");
  EXPECT_EQ(p.staging_dir, "/data/app/models/transcription/base-en.extracting");
  EXPECT_EQ(model_dir_text("base-en"), "models/transcription/base-en");
  EXPECT_EQ(model_install_path_text("base-en", "a/ggml.bin"), "models/transcription/base-en/a/ggml.bin");
}

struct RelativeCase {
  const char* name;
  std::string path;
  std::string base;
  std::string text;  // or the error
};

class RelativePath : public testing::TestWithParam<RelativeCase> {};

TEST_P(RelativePath, StripsTheBaseByWholeParts) {
  const RelativeCase& c = GetParam();
  auto got = relative_model_path(c.path, c.base);
  // Result and error are both strings, so one column serves both, and an unexpected success shows
  // up as a text mismatch.
  EXPECT_EQ(got ? *got : got.error(), c.text);
}

// "/data2" starts with the characters of "/data" but is a different part, so it must fail. On
// POSIX the backslash row is a single file name, and its text still gets a slash. The byte 0xFF
// cannot occur in UTF-8 and turns into U+FFFD, which is EF BF BD.
INSTANTIATE_TEST_SUITE_P(
    Paths, RelativePath,
    testing::Values(
        RelativeCase{"below", "/d/models/transcription/m/x.bin", "/d", "models/transcription/m/x.bin"},
        RelativeCase{"base_with_slash", "/d/m/x.bin", "/d/", "m/x.bin"},
        RelativeCase{"backslash_in_a_name", "/d/a\\b.bin", "/d", "a/b.bin"},
        RelativeCase{"not_utf8", "/d/\xFF.bin", "/d", "\xEF\xBF\xBD.bin"},
        RelativeCase{"sibling_with_same_start", "/data2/x.bin", "/data",
                     "Failed to build relative extracted path: prefix not found"},
        RelativeCase{"outside", "/etc/passwd", "/d", "Failed to build relative extracted path: prefix not found"}),
    [](const testing::TestParamInfo<RelativeCase>& info) { return std::string(info.param.name); });

TEST(PathText, UsesForwardSlashesAndReplacementCharacters) {
  EXPECT_EQ(path_text("C:\\Users\\u\\AppData\\m.bin"), "C:/Users/u/AppData/m.bin");
  // 0xC3 opens a two-byte character that 0x28 cannot continue, so only the first byte is replaced
  // and the "(" stays.
  EXPECT_EQ(path_text("/d/\xC3\x28"), "/d/\xEF\xBF\xBD(");
}

}  // namespace
}  // namespace tavro::model_download
