// Test helper of the platform's tests, under the name the other tests use
// (platform/testing holds it, so that the tests below the shell can use it).
#pragma once

#include "platform/testing/scoped_env.h"

namespace tavro::testing_support {

using platform::testing::ScopedEnv;

}  // namespace tavro::testing_support
