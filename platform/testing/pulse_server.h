// Test helper: a private PulseAudio server (`pulseaudio -n`, no default
// script) for one test, with its own runtime and state folders, stopped by
// its pid. The test's script lines set up the sinks and sources it needs;
// the native protocol is loaded last, so a client that can connect finds
// them all. Here, below the shell, so that the tests of every folder can use
// it; tests/support/pulse_server.h gives it to the tests above.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/background_command.h"
#include "platform/testing/temp_dir.h"

namespace tavro::platform::testing {

class PulseServer {
 public:
  // A null sink "tavro_null_sink" (the default sink) and a null source
  // "tavro_null_source" (the default source), as the test script's server has.
  static std::string null_devices();

  // Starts the server with `script` (PulseAudio script lines) and waits until
  // it accepts clients. ok() says whether it did.
  explicit PulseServer(const std::string& script);
  ~PulseServer();
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  bool ok() const { return ok_; }
  // Ends the server and starts a fresh one with the same script at the same
  // address, as a user's restart of the sound server does: its clients lose
  // their connection, and its streams and devices are numbered from 0 again.
  // ok() says whether the new one accepts clients.
  void restart();
  // The server string for clients: "unix:<folder>/native".
  const std::string& address() const { return address_; }
  // Its log, for failure messages.
  std::string log() const;
  // Starts a client tool ("paplay", "pactl", …) against this server beside
  // the test.
  std::unique_ptr<BackgroundCommand> start(std::vector<std::string> argv) const;
  // Runs a client tool against this server to its end; its exit status.
  int run(std::vector<std::string> argv) const { return start(std::move(argv))->wait(); }

 private:
  void launch();

  TempDir dir_;
  std::string address_;
  std::unique_ptr<BackgroundCommand> daemon_;
  bool ok_ = false;
};

// Points libpulse's default server ($PULSE_SERVER) at `address` while it
// lives, for code that connects to the default server (the program's capture
// layer); the earlier value comes back afterwards. Set it before threads
// that read the environment start.
class DefaultPulseServer {
 public:
  explicit DefaultPulseServer(const std::string& address);
  ~DefaultPulseServer();
  DefaultPulseServer(const DefaultPulseServer&) = delete;
  DefaultPulseServer& operator=(const DefaultPulseServer&) = delete;

  // A server string that no server answers.
  static std::string unreachable() { return "unix:/nonexistent/tavro-test-no-pulse/native"; }

 private:
  std::optional<std::string> previous_;
};

}  // namespace tavro::platform::testing
