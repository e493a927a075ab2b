// A receiver in a namespace that has only loopback: nothing to publish on,
// and no default route to learn an address from.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "mobile_file_receive/testing/receiver_harness.h"

namespace tavro::mobile_file_receive {
namespace {

bool port_8080_is_free() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_port = htons(8080);
  const bool free = bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0;
  close(fd);
  return free;
}

TEST(MdnsLoopbackOnly, TheStartFailsWithTheResolveTextAndLeavesPort8080Free) {
  testing::ReceiverHarness harness;
  const std::string error = "Failed to resolve Windows local IPv4 address for Bonjour publishing";
  auto started = harness.start();
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error(), error);
  auto status = harness.status();
  EXPECT_EQ(status->service_status, DesktopReceiveServiceStatus::Stopped);
  EXPECT_EQ(status->last_error, error);
  EXPECT_TRUE(harness.logged("[desktop-receive-mobile-file] start failed error=" + error));
  EXPECT_TRUE(port_8080_is_free());
  EXPECT_TRUE(std::filesystem::is_directory(harness.audio_dir())) << "the audio folder stays";
}

}  // namespace
}  // namespace tavro::mobile_file_receive
