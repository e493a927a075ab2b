/*
 * Creates a run log at a fixed time, feeds it through the engine's callback and compares the
 * contents. A second test blocks the log folder with a file and expects no path.
 */
#include "bindings/vantor_sys/run_log.h"

#include <gtest/gtest.h>

#include "fixtures.h"

namespace tavro::vantor_sys {
namespace {

namespace fs = std::filesystem;
using vantor::testing::read_text;
using vantor::testing::TempDir;

TEST(RunLog, CreatedWithItsFirstLineAndFedByTheCallback) {
  TempDir exe;
  const std::chrono::system_clock::time_point at{std::chrono::milliseconds(1700000000555)};
  const auto path = vantor_run_log_create(exe.path(), at);
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(fs::path(*path), exe / "logs/vantor-native-run-1700000000555.log");
  EXPECT_EQ(read_text(*path), "1700000000555 tavro native run log initialized\n");

  // A writable copy, since the callback takes a void* and `path` is const; it must outlive the
  // calls that use its text.
  std::string user = *path;
  engine_native_log_callback(2, "decoder ready \xFF", user.data());
  engine_native_log_callback(1, nullptr, user.data());
  engine_native_log_callback(1, "no user", nullptr);
  const std::string text = read_text(*path);
  // Skips the first line and then the second one's stamp, which comes from the real clock.
  // Comparing all the rest also shows that the two null calls added nothing, and that the invalid
  // byte FF became the replacement character EF BF BD.
  const auto second_line = text.substr(text.find('\n') + 1);
  EXPECT_EQ(second_line.substr(second_line.find(' ') + 1), "native level=2 decoder ready \xEF\xBF\xBD\n");
}

TEST(RunLog, ACreationThatFailsGivesNothing) {
  TempDir exe;
  vantor::testing::write_text(exe / "logs", "not a folder");
  EXPECT_FALSE(vantor_run_log_create(exe.path()).has_value());
}

}  // namespace
}  // namespace tavro::vantor_sys
