/*
 * Checks which source the name comes from: the variable when it is set, else the host name. Each
 * test changes the process environment through a guard that restores it.
 */
#include "platform/computer_name.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>

namespace tavro::platform {
namespace {

// Sets or clears COMPUTERNAME for one test and puts the old value back.
class ComputerNameVariable {
 public:
  explicit ComputerNameVariable(const char* value) {
    // Copied into a string, since the setenv below may invalidate the pointer getenv gave.
    if (const char* old = std::getenv("COMPUTERNAME")) old_ = old;
    if (value) setenv("COMPUTERNAME", value, 1);
    else unsetenv("COMPUTERNAME");
  }
  ~ComputerNameVariable() {
    if (old_) setenv("COMPUTERNAME", old_->c_str(), 1);
    else unsetenv("COMPUTERNAME");
  }

 private:
  std::optional<std::string> old_;
};

TEST(ComputerName, TheVariableWinsEvenWhenBlank) {
  // An empty value still counts as set, so the host name must not replace it.
  for (const char* value : {"DESKTOP-AB12CD", "  ", ""}) {
    ComputerNameVariable set(value);
    EXPECT_EQ(system_computer_name()->read(), std::optional<std::string>(value));
  }
}

TEST(ComputerName, WithoutTheVariableTheHostNameIsRead) {
  ComputerNameVariable unset(nullptr);
  char host[HOST_NAME_MAX + 1] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  EXPECT_EQ(system_computer_name()->read(), std::optional<std::string>(host));
}

}  // namespace
}  // namespace tavro::platform
