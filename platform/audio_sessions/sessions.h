// The audio sessions of the running programs: every stream that plays into
// an output device or records from an input device, with the process behind
// it. PulseSessions reads them from the PulseAudio server (sink inputs and
// source outputs, pulse_sessions.h); FakeSessions lets tests script them
// (fake_sessions.h).
//
// Guaranteed: list() gives the sessions as one reading of the server, each
// under a key that stays the same while the stream lives and that a server
// restarted since never gives again; a session is
// active only while its stream runs (a corked stream, or one whose device
// is idle or suspended, is inactive). process_path() reads what the process
// runs now; it never starts anything.
// Not guaranteed: that a process named by a stream still exists, or that a
// stream's process id is true (a client names its own).
// Threads: an AudioSessions belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace tavro::platform::audio_sessions {

enum class Direction : std::uint8_t { playback, recording };

struct AudioSession {
  // Unique while the stream lives, and never the key of a stream that an
  // earlier run of the server had ("sink-input-<index>@<server cookie>",
  // "source-output-<index>@<server cookie>").
  std::string key;
  Direction direction = Direction::playback;
  bool active = false;
  // A stream that no client owns: the server's own sounds (its sample
  // cache, loopbacks and other module streams), not a program's.
  bool server_owned = false;
  // The process that the stream's client names; 0 when it names none.
  std::uint32_t pid = 0;
  // The client's own names for itself ("application.name",
  // "application.process.binary"); empty when not given.
  std::string application_name;
  std::string process_binary;

  friend bool operator==(const AudioSession&, const AudioSession&) = default;
};

struct SessionList {
  // The output and input devices that streams can attach to.
  std::uint32_t devices = 0;
  std::vector<AudioSession> sessions;
};

// Where a reading failed, so that callers can name the step.
struct SessionError {
  enum class Stage : std::uint8_t {
    connect,   // the server could not be reached
    devices,   // its devices could not be listed
    sessions,  // its streams or their clients could not be listed
  };
  Stage stage = Stage::connect;
  // The backend's own text ("Connection refused").
  std::string detail;
};

class AudioSessions {
 public:
  virtual ~AudioSessions() = default;
  virtual std::expected<SessionList, SessionError> list() = 0;
  // The full path of the file that process `pid` runs, or none when the
  // process is gone or cannot be looked at.
  virtual std::optional<std::string> process_path(std::uint32_t pid) = 0;
};

}  // namespace tavro::platform::audio_sessions
