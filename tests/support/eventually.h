// Test helper of the platform's tests, under the name the other tests use
// (platform/testing holds it, so that the tests below the shell can use it).
#pragma once

#include "platform/testing/eventually.h"

namespace tavro::testing_support {

using platform::testing::eventually;

}  // namespace tavro::testing_support
