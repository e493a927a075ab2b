/*
 * Feeds entry names to enclosed_entry_path and compares the outcome with the expected relative
 * path, or expects a refusal. The cases are rows of one table; a single parameterized body runs
 * once per row, and a row without a path means the name must be refused.
 */
#include "zip/entry_path.h"

#include <gtest/gtest.h>

namespace tavro::zip {
namespace {

struct PathCase {
  // Becomes the gtest test name, so it must be unique in the table and use only letters, digits
  // and underscores.
  const char* name;
  std::string entry;
  std::optional<std::string> path;  // none: refused
};

class EntryPath : public testing::TestWithParam<PathCase> {};

TEST_P(EntryPath, StaysInsideOrIsRefused) {
  const PathCase& c = GetParam();
  const auto got = enclosed_entry_path(c.entry);
  if (!c.path) {
    EXPECT_FALSE(got.has_value()) << got->string();
  } else {
    // ASSERT rather than EXPECT, because the next line dereferences got.
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->string(), *c.path);
  }
}

// "a/../b.bin" is refused although it would resolve to a path inside. The explicit length 7 in
// "nul_inside" keeps the bytes after the NUL; a plain literal would end at "a".
INSTANTIATE_TEST_SUITE_P(
    Names, EntryPath,
    testing::Values(PathCase{"plain", "ggml-small.bin", "ggml-small.bin"},
                    PathCase{"nested", "models/enc.mlmodelc/weights.bin", "models/enc.mlmodelc/weights.bin"},
                    PathCase{"folder", "models/", "models"},
                    PathCase{"windows_separators", "models\\small.bin", "models/small.bin"},
                    PathCase{"dot_parts_dropped", "./a/./b.bin", "a/b.bin"},
                    PathCase{"doubled_separators", "a//b.bin", "a/b.bin"},
                    PathCase{"dots_inside_a_name", "a..b/...bin", "a..b/...bin"},
                    PathCase{"leading_slash", "/etc/passwd", std::nullopt},
                    PathCase{"leading_backslash", "\\windows\\x.bin", std::nullopt},
                    PathCase{"drive_letter", "C:/Users/x.bin", std::nullopt},
                    PathCase{"drive_relative", "c:x.bin", std::nullopt},
                    PathCase{"parent_first", "../x.bin", std::nullopt},
                    PathCase{"parent_that_stays_inside", "a/../b.bin", std::nullopt},
                    PathCase{"parent_behind_backslash", "a\\..\\..\\b.bin", std::nullopt},
                    PathCase{"nul_inside", std::string("a\0b.bin", 7), std::nullopt},
                    PathCase{"only_dots", "./.", std::nullopt}, PathCase{"empty", "", std::nullopt}),
    [](const testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavro::zip
