#include "base/os_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <future>

namespace tavro::base {
namespace {

TEST(OsError, SystemMessageThenTheCodeInParentheses) {
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(EACCES), "Permission denied (os error 13)");
  EXPECT_EQ(os_error_text(std::error_code(ENOSPC, std::system_category())),
            "No space left on device (os error 28)");
  EXPECT_EQ(os_error_text(std::make_error_code(std::errc::file_exists)), "File exists (os error 17)");
}

TEST(OsError, ACodeWithoutAMessageStillNamesTheCode) {
  EXPECT_EQ(os_error_text(99999).substr(os_error_text(99999).find(" (os error")), " (os error 99999)");
}

TEST(OsError, AnErrorOfAnotherCategoryKeepsItsOwnMessage) {
  const auto error = std::make_error_code(std::future_errc::broken_promise);
  EXPECT_EQ(os_error_text(error), error.message());
}

}  // namespace
}  // namespace tavro::base
