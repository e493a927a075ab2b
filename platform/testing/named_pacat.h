// Test helper: a copy of pacat under a name of the test's choosing (a
// meeting application's executable name, "zoom"), streaming silence to or
// from a private PulseAudio server, so that the program sees a stream whose
// process runs a file of that name. Ended by its pid.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/background_command.h"
#include "platform/testing/pulse_server.h"
#include "platform/testing/temp_dir.h"

namespace tavro::platform::testing {

class NamedPacat {
 public:
  enum class Mode { playback, recording };

  // Copies pacat to <temporary folder>/<name> and starts it against
  // `server`: playback plays zeros to the default sink, recording records
  // the default source into /dev/null. `extra` goes to pacat as it is.
  NamedPacat(const PulseServer& server, const std::string& name, Mode mode = Mode::playback,
             std::vector<std::string> extra = {});
  ~NamedPacat();
  NamedPacat(const NamedPacat&) = delete;
  NamedPacat& operator=(const NamedPacat&) = delete;

  bool started() const { return process_ && process_->started(); }
  pid_t pid() const { return pid_; }
  // The copy's full path, as /proc/<pid>/exe shows it.
  const std::filesystem::path& path() const { return path_; }
  // Ends the process and waits for it.
  void stop() { process_.reset(); }

 private:
  TempDir dir_;
  std::filesystem::path path_;
  std::unique_ptr<BackgroundCommand> process_;
  pid_t pid_ = -1;
};

}  // namespace tavro::platform::testing
