// The audio sessions of a PulseAudio server (or PipeWire's PulseAudio
// service): its sink inputs (playback) and source outputs (recording).
//
// A stream's process id is the one that the server read from its client's
// socket where the server tells it (PipeWire's "pipewire.sec.pid"), else
// the "application.process.id" property of the stream, else of its client
// (libpulse sets it for every client); the process's file is /proc/<pid>/exe. A stream is active when it is not
// corked and its sink or source is running; the server marks a device idle
// or suspended when nothing plays through it.
//
// Guaranteed: the connection is opened on the first list() and kept; a
// reading that fails drops it, so the next list() connects anew (a server
// that restarted is found again). Nothing ever starts a server. Each wait
// for the server lasts at most the time-out given.
// Threads: as AudioSessions (the connection's loop thread is its own).
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/audio_sessions/sessions.h"

namespace tavro::platform::pulse {
class Connection;
}

namespace tavro::platform::audio_sessions {

class PulseSessions : public AudioSessions {
 public:
  // `server`: none for libpulse's own choice ($PULSE_SERVER, the session's
  // server), else a server string ("unix:/run/user/1000/pulse/native").
  explicit PulseSessions(std::optional<std::string> server = std::nullopt,
                         std::chrono::milliseconds timeout = std::chrono::seconds(2));
  ~PulseSessions() override;

  std::expected<SessionList, SessionError> list() override;
  std::optional<std::string> process_path(std::uint32_t pid) override;

 private:
  std::optional<std::string> server_;
  std::chrono::milliseconds timeout_;
  std::unique_ptr<pulse::Connection> connection_;
};

// The target of /proc/<pid>/exe: none when the process is gone, is not ours
// to look at, or `pid` is 0.
std::optional<std::string> process_exe_path(std::uint32_t pid);

}  // namespace tavro::platform::audio_sessions
