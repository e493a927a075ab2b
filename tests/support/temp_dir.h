// Test helpers: a temporary folder that removes itself, and whole-file text
// reading and writing (platform/testing/temp_dir.h holds them, so that the
// tests below the shell can use them too).
#pragma once

#include "platform/testing/temp_dir.h"

namespace tavro::testing_support {

using platform::testing::read_text;
using platform::testing::TempDir;
using platform::testing::write_text;

}  // namespace tavro::testing_support
