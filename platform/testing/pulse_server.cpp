#include "platform/testing/pulse_server.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>


namespace tavro::platform::testing {
namespace {

bool accepts_connections(const std::filesystem::path& socket_path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

}  // namespace

std::string PulseServer::null_devices() {
  return "load-module module-null-sink sink_name=tavro_null_sink\n"
         "load-module module-null-source source_name=tavro_null_source\n"
         "set-default-sink tavro_null_sink\n"
         "set-default-source tavro_null_source\n";
}

PulseServer::PulseServer(const std::string& script) {
  address_ = "unix:" + (dir_ / "native").string();
  write_text(dir_ / "default.pa", script + "\nload-module module-native-protocol-unix auth-anonymous=1 socket=" +
                                      (dir_ / "native").string() + "\n");
  launch();
}

void PulseServer::restart() {
  // Waits for the old daemon's end, so the new one finds the socket free.
  daemon_.reset();
  launch();
}

void PulseServer::launch() {
  ok_ = false;
  const auto socket_path = dir_ / "native";
  const std::string folder = dir_.path().string();
  daemon_ = std::make_unique<BackgroundCommand>(
      std::vector<std::string>{"pulseaudio", "-n", "-F", (dir_ / "default.pa").string(), "--daemonize=no",
                               "--exit-idle-time=-1", "--disallow-exit", "--use-pid-file=no",
                               "--log-target=stderr"},
      // No session bus: servers side by side would all claim the one D-Bus
      // name, and every one after the first would give up.
      std::vector<std::string>{"HOME=" + folder, "PULSE_RUNTIME_PATH=" + folder, "PULSE_STATE_PATH=" + folder,
                               "DBUS_SESSION_BUS_ADDRESS=unix:path=" + folder + "/no-session-bus"},
      dir_ / "pulse.log");
  // Waits for the socket, the last thing the script makes, or for the
  // daemon to give up on its script.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (daemon_->running() && std::chrono::steady_clock::now() < deadline) {
    if (accepts_connections(socket_path)) {
      ok_ = true;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

PulseServer::~PulseServer() = default;

std::string PulseServer::log() const { return read_text(dir_ / "pulse.log"); }

std::unique_ptr<BackgroundCommand> PulseServer::start(std::vector<std::string> argv) const {
  argv.insert(argv.begin() + 1, "--server=" + address_);
  return std::make_unique<BackgroundCommand>(argv);
}

DefaultPulseServer::DefaultPulseServer(const std::string& address) {
  if (const char* value = std::getenv("PULSE_SERVER")) previous_ = value;
  ::setenv("PULSE_SERVER", address.c_str(), 1);
}

DefaultPulseServer::~DefaultPulseServer() {
  if (previous_) {
    ::setenv("PULSE_SERVER", previous_->c_str(), 1);
  } else {
    ::unsetenv("PULSE_SERVER");
  }
}

}  // namespace tavro::platform::testing
