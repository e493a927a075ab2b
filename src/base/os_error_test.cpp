#include "base/os_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <future>

namespace tavro::base {
namespace {

TEST(OsError, MessageFollowedByTheNumberInParentheses) {
  struct Case {
    int number;
    const char* text;
  } cases[] = {
      {EADDRINUSE, "Address already in use (os error 98)"},
      {ENOENT, "No such file or directory (os error 2)"},
      {EINVAL, "Invalid argument (os error 22)"},
      {99999, "Unknown error 99999 (os error 99999)"},
  };
  for (const auto& c : cases) EXPECT_EQ(os_error_text(c.number), c.text);
}

TEST(OsError, LastErrorReadsErrnoAtTheCall) {
  errno = EEXIST;
  EXPECT_EQ(last_os_error_text(), "File exists (os error 17)");
}

TEST(OsError, CodesOfTheSystemsNumbersTakeTheSameForm) {
  EXPECT_EQ(os_error_text(std::error_code(EACCES, std::system_category())), "Permission denied (os error 13)");
  EXPECT_EQ(os_error_text(std::make_error_code(std::errc::timed_out)), "Connection timed out (os error 110)");
}

TEST(OsError, CodesOfOtherCategoriesKeepTheirOwnMessage) {
  const auto code = std::make_error_code(std::future_errc::no_state);
  EXPECT_EQ(os_error_text(code), code.message());
}

TEST(OsError, FileSystemCodesTakeTheSameForm) {
  EXPECT_EQ(os_error_text(std::error_code(ENOSPC, std::system_category())), "No space left on device (os error 28)");
  EXPECT_EQ(os_error_text(std::make_error_code(std::errc::file_exists)), "File exists (os error 17)");
}

}  // namespace
}  // namespace tavro::base
