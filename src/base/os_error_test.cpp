/*
 * Pins the text made for system error numbers: the C locale's message, then the number in
 * parentheses, whether the input is a raw number, errno or a std::error_code. A code of a category
 * outside the system's numbers must come through with its own message alone. The last test changes
 * the locale of the whole process, so it takes its results first, puts the process back, and only
 * then checks them.
 */
#include "base/os_error.h"

#include <gtest/gtest.h>

#include <locale.h>
#include <stdlib.h>
#include <string.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>

namespace tavro::base {
namespace {

TEST(OsError, MessageFollowedByTheNumberInParentheses) {
  // The numbers in the texts are Linux's errno values. 99999 belongs to no error and so shows the
  // wording for an unknown number.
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
  // make_error_code(std::errc) gives a code of the generic category, not the system one, so this
  // line covers the second category that holds errno values.
  EXPECT_EQ(os_error_text(std::make_error_code(std::errc::timed_out)), "Connection timed out (os error 110)");
}

TEST(OsError, CodesOfOtherCategoriesKeepTheirOwnMessage) {
  // A future_errc value is not an errno value, so a number in parentheses would mislead here.
  const auto code = std::make_error_code(std::future_errc::no_state);
  EXPECT_EQ(os_error_text(code), code.message());
}

TEST(OsError, FileSystemCodesTakeTheSameForm) {
  EXPECT_EQ(os_error_text(std::error_code(ENOSPC, std::system_category())), "No space left on device (os error 28)");
  EXPECT_EQ(os_error_text(std::make_error_code(std::errc::file_exists)), "File exists (os error 17)");
}

// In a Chinese session the C library's own message is Chinese; the
// program's texts keep the C locale's words. The session's locale is built
// here with localedef, as the system has only C locales.
TEST(OsError, TheWordsAreTheCLocalesInAnotherLanguagesSession) {
  char folder[] = "/tmp/tavro-os-error-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string locale = std::string(folder) + "/zh_CN.UTF-8";
  // localedef warns of unused characters and exits 1 while still writing the locale.
  (void)std::system(("localedef -i zh_CN -f UTF-8 " + locale + " >/dev/null 2>&1").c_str());
  const bool built = std::filesystem::exists(locale + "/LC_CTYPE");
  // Copied into a string because a later setlocale call may overwrite the storage behind the
  // returned pointer.
  const std::string before = setlocale(LC_ALL, nullptr);
  // Must come before setlocale, which looks in LOCPATH for the locale's folder.
  setenv("LOCPATH", folder, 1);
  const bool chinese = built && setlocale(LC_ALL, "zh_CN.UTF-8") != nullptr;
  char buffer[256];
  // This is the GNU strerror_r, which returns the message and need not write it into `buffer`.
  const std::string translated = chinese ? strerror_r(ENOSPC, buffer, sizeof buffer) : "";
  const std::string message = os_error_message(ENOSPC);
  const std::string text = os_error_text(ENOSPC);
  // Undone before the closing assertions, since a failed ASSERT returns from the test at once and
  // would leave later tests in this locale.
  setlocale(LC_ALL, before.c_str());
  unsetenv("LOCPATH");
  std::filesystem::remove_all(folder);
  ASSERT_TRUE(chinese) << "no zh_CN.UTF-8 locale could be made";
  EXPECT_NE(translated, "No space left on device") << "the C library speaks Chinese in this session";
  EXPECT_EQ(message, "No space left on device");
  EXPECT_EQ(text, "No space left on device (os error 28)");
}

}  // namespace
}  // namespace tavro::base
