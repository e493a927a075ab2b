/*
 * Checks both trace writers against exact file contents, with fixed times passed in so that the
 * stamps are known. Failures are provoked by putting a file where the folder belongs, or a folder
 * where the log belongs.
 */
#include "bindings/vantor_sys/engine_trace.h"

#include <gtest/gtest.h>

#include "fixtures.h"

namespace tavro::vantor_sys {
namespace {

namespace fs = std::filesystem;
using vantor::testing::read_text;
using vantor::testing::TempDir;
using std::chrono::system_clock;

const system_clock::time_point kAt{std::chrono::milliseconds(1700000000123)};

TEST(EngineTrace, CommandWriterCleansLineBreaksAndCreatesTheFolder) {
  TempDir exe;
  ASSERT_TRUE(vantor_trace_log_append(exe.path(), "a\r\nb", kAt).has_value());
  ASSERT_TRUE(vantor_trace_log_append(exe.path(), "second", kAt + std::chrono::milliseconds(1)).has_value());
  EXPECT_EQ(read_text(exe / "logs/vantor-ffi-trace.log"), "1700000000123 a  b\n1700000000124 second\n");
}

TEST(EngineTrace, EngineWriterKeepsTheTextAndClocksBefore1970WriteZero) {
  TempDir exe;
  const fs::path log = vantor_trace_log_path(exe.path());
  // One hour before the epoch is -3600000 ms, which is written as 0. The line break in the text
  // survives, so this one call leaves two lines in the file.
  engine_trace_write(log, "load dll start path=x\ny", system_clock::time_point{} - std::chrono::hours(1));
  EXPECT_EQ(read_text(log), "0 load dll start path=x\ny\n");
}

TEST(EngineTrace, CommandWriterReportsItsFailures) {
  TempDir a;
  vantor::testing::write_text(a / "logs", "a file where the folder should be");
  const auto dir_error = vantor_trace_log_append(a.path(), "m", kAt);
  ASSERT_FALSE(dir_error.has_value());
  EXPECT_EQ(dir_error.error().rfind("Failed to create vantor trace log dir: ", 0), 0u) << dir_error.error();

  TempDir b;
  // The parent folder exists, so creating it succeeds and the failure moves on to the open step.
  fs::create_directories(b / "logs/vantor-ffi-trace.log");
  const auto open_error = vantor_trace_log_append(b.path(), "m", kAt);
  ASSERT_FALSE(open_error.has_value());
  EXPECT_EQ(open_error.error(), "Failed to open vantor trace log: Is a directory");

  // The same open failure as above; the test passes if nothing is thrown.
  engine_trace_write(b / "logs/vantor-ffi-trace.log", "ignored");  // silent
}

}  // namespace
}  // namespace tavro::vantor_sys
