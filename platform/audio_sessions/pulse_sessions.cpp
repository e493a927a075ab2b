#include "platform/audio_sessions/pulse_sessions.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/pulse/connection.h"

namespace tavro::platform::audio_sessions {
namespace {

using pulse::Connection;

std::string property(const pa_proplist* properties, const char* key) {
  const char* value = properties ? pa_proplist_gets(properties, key) : nullptr;
  return value ? std::string(value) : std::string();
}

// A process id as the property holds it: decimal digits only, 1 to 2^32-1.
std::uint32_t pid_of(const std::string& text) {
  std::uint32_t pid = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return pid;
}

// What a stream is known by before its client and device are joined in.
struct Stream {
  AudioSession session;
  std::uint32_t client = PA_INVALID_INDEX;
  std::uint32_t device = PA_INVALID_INDEX;
  bool corked = false;
};

// "sink-input-7@1a2b3c4d": the stream's index with the server's cookie, as a
// restarted server numbers its streams from 0 again.
std::string session_key(Direction direction, std::uint32_t index, std::uint32_t server_cookie) {
  return fmt::format("{}-{}@{:08x}", direction == Direction::playback ? "sink-input" : "source-output", index,
                     server_cookie);
}

template <class Info>
Stream stream_of(const Info& info, Direction direction, std::uint32_t device, std::uint32_t server_cookie) {
  Stream stream;
  stream.session.key = session_key(direction, info.index, server_cookie);
  stream.session.direction = direction;
  stream.session.server_owned = info.client == PA_INVALID_INDEX;
  stream.session.pid = pid_of(property(info.proplist, PA_PROP_APPLICATION_PROCESS_ID));
  stream.session.application_name = property(info.proplist, PA_PROP_APPLICATION_NAME);
  stream.session.process_binary = property(info.proplist, PA_PROP_APPLICATION_PROCESS_BINARY);
  stream.client = info.client;
  stream.device = device;
  stream.corked = info.corked != 0;
  return stream;
}

// The property in which PipeWire's PulseAudio service names the process it
// found at the client's end of the socket. Unlike the pid that a client
// names itself, it is the pid as this side sees it, also for a program in a
// Flatpak sandbox (whose own pid is the one of its namespace).
constexpr const char* kSocketPid = "pipewire.sec.pid";

struct Client {
  std::uint32_t socket_pid = 0;
  std::uint32_t pid = 0;
  std::string application_name;
  std::string process_binary;
};

}  // namespace

PulseSessions::PulseSessions(std::optional<std::string> server, std::chrono::milliseconds timeout)
    : server_(std::move(server)), timeout_(timeout) {}

PulseSessions::~PulseSessions() = default;

std::expected<SessionList, SessionError> PulseSessions::list() {
  using Stage = SessionError::Stage;
  if (!connection_) {
    pulse::ConnectOptions options;
    options.server = server_;
    options.thread_name = "pulse-sessions";
    options.timeout = timeout_;
    auto opened = Connection::open(options);
    if (!opened) return std::unexpected(SessionError{Stage::connect, opened.error()});
    // Read once a connection: the cookie stays while the server runs, and a
    // new server means a new connection.
    auto server = (*opened)->server_info();
    if (!server) return std::unexpected(SessionError{Stage::connect, server.error()});
    connection_ = std::move(*opened);
    server_cookie_ = server->cookie;
  }
  // Any failure leaves a connection whose state is unknown: drop it.
  auto fail = [this](Stage stage, std::string detail) {
    connection_.reset();
    return std::unexpected(SessionError{stage, std::move(detail)});
  };

  SessionList list;
  std::unordered_map<std::uint32_t, bool> sink_running, source_running;
  auto sinks = connection_->query<pa_sink_info>(
      [](pa_context* c, auto callback, void* userdata) { return pa_context_get_sink_info_list(c, callback, userdata); },
      [&](const pa_sink_info& info) { sink_running[info.index] = info.state == PA_SINK_RUNNING; });
  if (!sinks) return fail(Stage::devices, sinks.error());
  auto sources = connection_->query<pa_source_info>(
      [](pa_context* c, auto callback, void* userdata) {
        return pa_context_get_source_info_list(c, callback, userdata);
      },
      [&](const pa_source_info& info) { source_running[info.index] = info.state == PA_SOURCE_RUNNING; });
  if (!sources) return fail(Stage::devices, sources.error());
  list.devices = static_cast<std::uint32_t>(sink_running.size() + source_running.size());

  std::vector<Stream> streams;
  auto inputs = connection_->query<pa_sink_input_info>(
      [](pa_context* c, auto callback, void* userdata) {
        return pa_context_get_sink_input_info_list(c, callback, userdata);
      },
      [&](const pa_sink_input_info& info) {
        streams.push_back(stream_of(info, Direction::playback, info.sink, server_cookie_));
      });
  if (!inputs) return fail(Stage::sessions, inputs.error());
  auto outputs = connection_->query<pa_source_output_info>(
      [](pa_context* c, auto callback, void* userdata) {
        return pa_context_get_source_output_info_list(c, callback, userdata);
      },
      [&](const pa_source_output_info& info) {
        streams.push_back(stream_of(info, Direction::recording, info.source, server_cookie_));
      });
  if (!outputs) return fail(Stage::sessions, outputs.error());

  std::unordered_map<std::uint32_t, Client> clients;
  auto listed_clients = connection_->query<pa_client_info>(
      [](pa_context* c, auto callback, void* userdata) {
        return pa_context_get_client_info_list(c, callback, userdata);
      },
      [&](const pa_client_info& info) {
        clients[info.index] = Client{pid_of(property(info.proplist, kSocketPid)),
                                     pid_of(property(info.proplist, PA_PROP_APPLICATION_PROCESS_ID)),
                                     property(info.proplist, PA_PROP_APPLICATION_NAME),
                                     property(info.proplist, PA_PROP_APPLICATION_PROCESS_BINARY)};
      });
  if (!listed_clients) return fail(Stage::sessions, listed_clients.error());

  list.sessions.reserve(streams.size());
  for (auto& stream : streams) {
    AudioSession& session = stream.session;
    // A client's properties fill what its stream leaves out.
    if (auto client = clients.find(stream.client); client != clients.end()) {
      if (client->second.socket_pid != 0) session.pid = client->second.socket_pid;
      if (session.pid == 0) session.pid = client->second.pid;
      if (session.application_name.empty()) session.application_name = client->second.application_name;
      if (session.process_binary.empty()) session.process_binary = client->second.process_binary;
    }
    const auto& running = session.direction == Direction::playback ? sink_running : source_running;
    // A device that appeared after the device list was read counts as running.
    const auto device = running.find(stream.device);
    session.active = !stream.corked && (device == running.end() || device->second);
    list.sessions.push_back(std::move(session));
  }
  return list;
}

std::optional<std::string> PulseSessions::process_path(std::uint32_t pid) { return process_exe_path(pid); }

std::optional<std::string> process_exe_path(std::uint32_t pid) {
  if (pid == 0) return std::nullopt;
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  // The target is as long as the kernel makes it; grow until it fits.
  std::vector<char> buffer(4096);
  std::string path;
  for (;;) {
    const ssize_t size = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (size < 0) return std::nullopt;
    if (static_cast<std::size_t>(size) < buffer.size()) {
      path.assign(buffer.data(), static_cast<std::size_t>(size));
      break;
    }
    if (buffer.size() >= (1u << 20)) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
  // A program updated on disk while it runs (its file replaced or removed)
  // still runs the old file, which the kernel names by its former path with
  // this mark. The mark is the kernel's only when that file has no name
  // left; a file may carry the words in its own name.
  constexpr std::string_view kDeletedMark = " (deleted)";
  if (path.ends_with(kDeletedMark)) {
    struct stat file{};
    if (::stat(link.c_str(), &file) != 0) return std::nullopt;
    if (file.st_nlink == 0) path.resize(path.size() - kDeletedMark.size());
  }
  return path;
}

}  // namespace tavro::platform::audio_sessions
