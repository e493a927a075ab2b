// FakeSessions: audio sessions that tests script. The test sets what the
// next readings give (a list or a failure) and which processes run which
// files; the code under test reads them through the AudioSessions face.
//
// Guaranteed: every reading gives what was set last; readings() counts
// them, so a test can wait for the reader to have seen a change.
// Threads: every member may be called from any thread (the setters from
// the test, the readings from the monitor's thread).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/mutex.h"
#include "platform/audio_sessions/sessions.h"

namespace tavro::platform::audio_sessions {

class FakeSessions {
 public:
  // What later readings give (initially: no device, no session).
  void set_list(SessionList list);
  void fail_with(SessionError error);
  // The file that process `pid` runs; none: the process cannot be looked at.
  void set_process_path(std::uint32_t pid, std::optional<std::string> path);

  // How many times list() has answered so far.
  std::uint64_t readings() const;

  // A reader for one thread; every reader shares this script and keeps it
  // alive, so a reader may outlive the FakeSessions.
  std::unique_ptr<AudioSessions> reader();

 private:
  class Reader;
  struct Script {
    mutable base::Mutex mutex;
    std::expected<SessionList, SessionError> next GUARDED_BY(mutex) = SessionList{};
    std::map<std::uint32_t, std::optional<std::string>> paths GUARDED_BY(mutex);
    std::uint64_t readings GUARDED_BY(mutex) = 0;
  };
  std::shared_ptr<Script> script_ = std::make_shared<Script>();
};

}  // namespace tavro::platform::audio_sessions
