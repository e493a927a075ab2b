// A SchemeRegistrar that keeps what it was asked to register, for tests.
#pragma once

#include <string>
#include <vector>

#include "platform/scheme_handler.h"

namespace tavro::platform::testing {

class FakeSchemeRegistrar : public SchemeRegistrar {
 public:
  std::expected<void, std::string> register_schemes(const std::vector<std::string>& schemes) override {
    if (!fail_with.empty()) return std::unexpected(fail_with);
    registered.insert(registered.end(), schemes.begin(), schemes.end());
    return {};
  }
  std::vector<std::string> registered;
  std::string fail_with;
};

}  // namespace tavro::platform::testing
