// The audio sessions of a PulseAudio server (or PipeWire's PulseAudio
// service): its sink inputs (playback) and source outputs (recording).
//
// A stream's process id is the one that the server read from its client's
// socket where the server tells it (PipeWire's "pipewire.sec.pid"), else
// the "application.process.id" property of the stream, else of its client
// (libpulse sets it for every client); the process's file is /proc/<pid>/exe. A stream is active when it is not
// corked and its sink or source is running; the server marks a device idle
// or suspended when nothing plays through it. A session's key is the
// stream's kind and index with the server's cookie ("sink-input-3@1a2b3c4d"):
// a server numbers its streams from 0 when it starts, and draws a new cookie.
//
// Guaranteed: the connection is opened on the first list() and kept; a
// reading that fails drops it, so the next list() connects anew (a server
// that restarted is found again, its streams under keys of their own).
// Nothing ever starts a server. Each wait for the server lasts at most the
// time-out given.
// Not guaranteed: that two runs of a server draw different cookies (one
// chance in 2^32 that they do not).
// Threads: as AudioSessions (the connection's loop thread is its own).
#pragma once

#include <chrono>
#include <cstdint>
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
  // The cookie of the server that connection_ reaches.
  std::uint32_t server_cookie_ = 0;
};

// The target of /proc/<pid>/exe: none when the process is gone, is not ours
// to look at, or `pid` is 0. A file that was replaced or removed since the
// process started it is named by the path it had, without the kernel's
// " (deleted)" mark.
std::optional<std::string> process_exe_path(std::uint32_t pid);

}  // namespace tavro::platform::audio_sessions
