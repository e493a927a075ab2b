#include "model_download/folder_search.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace tavro::model_download {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// A name ending in '/' becomes an empty folder, any other a file whose parent folders are made
// first.
void make_files(const fs::path& root, std::initializer_list<const char*> files) {
  for (const char* file : files) {
    const fs::path path = root / file;
    if (std::string_view(file).ends_with('/')) {
      fs::create_directories(path);
    } else {
      fs::create_directories(path.parent_path());
      testing_support::write_text(path, "x");
    }
  }
}

std::string found(const std::optional<fs::path>& path, const fs::path& root) {
  return path ? path->lexically_relative(root).string() : "<none>";
}

struct SearchCase {
  const char* name;
  std::vector<const char*> files;
  const char* bin;
  const char* coreml;
};

class FolderSearch : public testing::TestWithParam<SearchCase> {};

TEST_P(FolderSearch, FindsTheFirstInNameOrder) {
  TempDir dir;
  // One call for each name, since an initializer_list cannot be made from a vector.
  for (const char* f : GetParam().files) make_files(dir.path(), {f});
  EXPECT_EQ(found(model_bin_find(dir.path()), dir.path()), GetParam().bin);
  EXPECT_EQ(found(coreml_dir_find(dir.path()), dir.path()), GetParam().coreml);
}

// The case name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Layouts, FolderSearch,
    testing::Values(
        SearchCase{"top_level_file", {"ggml-small.bin"}, "ggml-small.bin", "<none>"},
        SearchCase{"top_folder_files_first", {"b/model.bin", "a/other.bin", "top.BIN"}, "top.BIN", "<none>"},
        SearchCase{"then_folders_in_name_order", {"b/model.bin", "a/other.bin"}, "a/other.bin", "<none>"},
        SearchCase{"capitals_before_small_letters", {"b.bin", "B.bin", "a.bin"}, "B.bin", "<none>"},
        SearchCase{"coreml_folder_not_searched_for_bin", {"enc.mlmodelc/weights.bin", "models/small.bin"},
                   "models/small.bin", "enc.mlmodelc"},
        SearchCase{"coreml_found_depth_first", {"a/b/enc.mlmodelc/", "b.mlmodelc/"}, "<none>", "a/b/enc.mlmodelc"},
        SearchCase{"dot_bin_alone_is_no_extension", {".bin", "x.binary", "noext"}, "<none>", "<none>"},
        SearchCase{"double_dot_has_the_extension", {"..bin"}, "..bin", "<none>"},
        SearchCase{"folder_named_bin_is_no_file", {"dir.bin/", "z/real.bin"}, "z/real.bin", "<none>"}),
    [](const testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

TEST(FolderSearch, AMissingFolderFindsNothing) {
  EXPECT_FALSE(model_bin_find("/nonexistent/tavro/models").has_value());
  EXPECT_FALSE(coreml_dir_find("/nonexistent/tavro/models").has_value());
}

TEST(FolderSearch, LinksAreFollowedAndALinkLoopEnds) {
  TempDir dir;
  make_files(dir.path(), {"real/inner.bin"});
  fs::create_directory_symlink(dir / "real", dir / "a-link");
  // "loop" leads back to the start, which is already among the ancestors, so it is not entered
  // through "real" or through "a-link".
  fs::create_directory_symlink(dir.path(), dir / "real" / "loop");
  EXPECT_EQ(found(model_bin_find(dir.path()), dir.path()), "a-link/inner.bin");
  // This search has no match to stop at, so it is the one that meets the loop; the search above
  // ends at the first file.
  EXPECT_EQ(found(coreml_dir_find(dir.path()), dir.path()), "<none>");
}

}  // namespace
}  // namespace tavro::model_download
