// Test helper: an environment variable set (or unset) for one scope, its
// earlier value back afterwards. Set it before threads that read the
// environment start.
#pragma once

#include <optional>
#include <string>

namespace tavro::platform::testing {

class ScopedEnv {
 public:
  // `value` none: the variable is unset for the scope.
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

}  // namespace tavro::platform::testing
