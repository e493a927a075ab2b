#include "sign_in/oauth_listener.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <asio/error.hpp>
#include <asio/io_context.hpp>

#include <string>

#include "base/os_error.h"

namespace tavro::sign_in {
namespace {

TEST(OAuthListener, ListensOnTheLoopbackAddressAtAPortTheSystemChose) {
  asio::io_context context;
  auto listener = bind_oauth_listener(context.get_executor());
  ASSERT_TRUE(listener.has_value()) << listener.error();
  const auto local = listener->acceptor.local_endpoint();
  EXPECT_EQ(local.address().to_string(), "127.0.0.1");
  EXPECT_TRUE(local.address().is_v4());
  EXPECT_EQ(local.port(), listener->port);
  EXPECT_NE(listener->port, 0);
}

// In a child process that may open no more files, so that the socket
// itself cannot be made.
TEST(OAuthListener, ASocketThatCannotBeMadeIsTheBindFailureWithTheSystemError) {
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    asio::io_context context;
    {
      // Makes the reactor's own descriptors before the limit applies.
      auto warm_up = bind_oauth_listener(context.get_executor());
      // UBSan checks a virtual call on a type it has not met yet through a
      // pipe of its own, which the limit would refuse: it meets the error
      // category here.
      (void)base::os_error_text(std::error_code(EMFILE, asio::system_category()));
    }
    const int lowest_free = ::open("/dev/null", O_RDONLY);
    ::close(lowest_free);
    const rlimit none_left{static_cast<rlim_t>(lowest_free), static_cast<rlim_t>(lowest_free)};
    ::setrlimit(RLIMIT_NOFILE, &none_left);
    const auto listener = bind_oauth_listener(context.get_executor());
    const std::string text = listener ? std::string("bound") : listener.error();
    (void)!::write(pipe_ends[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(text, "start_google_oauth_loopback: bind failed: Too many open files (os error 24)");
}

}  // namespace
}  // namespace tavro::sign_in
