// Test helper: a tool (pulseaudio, paplay, …) running beside the test, ended
// by its pid when the object goes.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tavro::platform::testing {

class BackgroundCommand {
 public:
  // Starts argv[0] (looked up in PATH) without a shell, with the test's
  // environment plus `extra_env` ("NAME=value"), standard input empty and
  // both outputs appended to `log` (discarded when empty).
  BackgroundCommand(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env = {},
                    const std::filesystem::path& log = {});
  // Sends SIGTERM to the pid and waits for the process.
  ~BackgroundCommand();
  BackgroundCommand(const BackgroundCommand&) = delete;
  BackgroundCommand& operator=(const BackgroundCommand&) = delete;

  bool started() const { return pid_ > 0; }
  // True while the process has not ended.
  bool running();
  // Waits for the process to end: its exit status, -1 when it did not exit.
  int wait();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

}  // namespace tavro::platform::testing
