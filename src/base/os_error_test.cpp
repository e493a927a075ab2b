#include "base/os_error.h"

#include <gtest/gtest.h>

#include <cerrno>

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

}  // namespace
}  // namespace tavro::base
