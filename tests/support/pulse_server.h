// Test helpers: private PulseAudio servers and tools running beside a test
// (platform/testing holds them, so that the tests below the shell can use
// them too).
#pragma once

#include "platform/testing/background_command.h"
#include "platform/testing/pulse_server.h"

namespace tavro::testing_support {

using platform::testing::BackgroundCommand;
using platform::testing::DefaultPulseServer;
using platform::testing::PulseServer;

}  // namespace tavro::testing_support
