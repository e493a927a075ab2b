#include "tests/fakes/scripted_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace tavro::fakes {
namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string stock_reason(int code) {
  switch (code) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 302: return "Found";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

// The request head, read up to its blank line; none when the client left.
std::optional<HttpRequest> read_request(int fd) {
  std::string data;
  char buffer[4096];
  while (data.find("\r\n\r\n") == std::string::npos) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return std::nullopt;
    data.append(buffer, static_cast<std::size_t>(n));
  }
  HttpRequest request;
  std::size_t at = data.find("\r\n");
  const std::string line = data.substr(0, at);
  const std::size_t space = line.find(' ');
  request.method = line.substr(0, space);
  request.target = line.substr(space + 1, line.rfind(' ') - space - 1);
  at += 2;
  while (true) {
    const std::size_t end = data.find("\r\n", at);
    if (end == at || end == std::string::npos) break;
    const std::string header = data.substr(at, end - at);
    const std::size_t colon = header.find(':');
    std::string value = header.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    request.headers.emplace_back(header.substr(0, colon), value);
    at = end + 2;
  }
  return request;
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::optional<std::string> HttpRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (same_ignoring_case(key, name)) return value;
  }
  return std::nullopt;
}

ScriptedReply ScriptedReply::status(int code, std::string reason) {
  ScriptedReply reply;
  reply.code_ = code;
  reply.reason_ = reason.empty() ? stock_reason(code) : std::move(reason);
  return reply;
}

ScriptedReply ScriptedReply::silence() {
  ScriptedReply reply;
  reply.sends_head_ = false;
  reply.hold();
  return reply;
}

ScriptedReply& ScriptedReply::header(std::string name, std::string value) {
  headers_.emplace_back(std::move(name), std::move(value));
  return *this;
}

ScriptedReply& ScriptedReply::body(std::string bytes) {
  header("Content-Length", std::to_string(bytes.size()));
  return send(std::move(bytes));
}

ScriptedReply& ScriptedReply::send(std::string bytes) {
  steps_.emplace_back(Send{std::move(bytes)});
  return *this;
}

ScriptedReply& ScriptedReply::trickle(const std::string& bytes, std::size_t piece, std::chrono::milliseconds gap) {
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    if (at != 0) pause(gap);
    send(bytes.substr(at, piece));
  }
  return *this;
}

ScriptedReply& ScriptedReply::pause(std::chrono::milliseconds length) {
  steps_.emplace_back(Pause{length});
  return *this;
}

ScriptedReply& ScriptedReply::hold() {
  steps_.emplace_back(Hold{});
  return *this;
}

std::string ScriptedReply::head() const {
  if (!sends_head_) return {};
  std::string out = "HTTP/1.1 " + std::to_string(code_) + " " + reason_ + "\r\n";
  for (const auto& [name, value] : headers_) out += name + ": " + value + "\r\n";
  return out + "Connection: close\r\n\r\n";
}

struct ScriptedHttpServer::State {
  Script script;
  int listener = -1;
  int wake[2] = {-1, -1};
  std::uint16_t port = 0;
  std::thread acceptor;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<HttpRequest> requests;
  std::vector<std::thread> connections;
  std::uint64_t releases = 0;
  std::size_t holds = 0;
  bool stopping = false;

  void accept_loop() {
    for (;;) {
      pollfd fds[2] = {{listener, POLLIN, 0}, {wake[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents != 0) return;
      const int fd = ::accept(listener, nullptr, nullptr);
      if (fd < 0) continue;
      std::lock_guard lock(mutex);
      connections.emplace_back([this, fd] { serve(fd); });
    }
  }

  // Waits for `length` or the server's end; false at the end.
  bool pause(std::chrono::milliseconds length) {
    std::unique_lock lock(mutex);
    return !changed.wait_for(lock, length, [&] { return stopping; });
  }
  bool hold() {
    std::unique_lock lock(mutex);
    ++holds;
    changed.notify_all();
    const std::uint64_t seen = releases;
    changed.wait(lock, [&] { return stopping || releases != seen; });
    return !stopping;
  }

  void serve(int fd) {
    if (auto request = read_request(fd)) {
      {
        std::lock_guard lock(mutex);
        requests.push_back(*request);
      }
      changed.notify_all();
      const ScriptedReply reply = script(*request);
      bool open = send_all(fd, reply.head());
      for (const auto& step : reply.steps()) {
        if (!open) break;
        if (const auto* send = std::get_if<ScriptedReply::Send>(&step)) open = send_all(fd, send->bytes);
        if (const auto* pause = std::get_if<ScriptedReply::Pause>(&step)) open = this->pause(pause->length);
        if (std::holds_alternative<ScriptedReply::Hold>(step)) open = hold();
      }
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
  }
};

ScriptedHttpServer::ScriptedHttpServer(Script script) : state_(std::make_shared<State>()) {
  State& s = *state_;
  s.script = std::move(script);
  s.listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (s.listener < 0 || ::bind(s.listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(s.listener, 64) != 0 || ::getsockname(s.listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::pipe2(s.wake, O_CLOEXEC) != 0) {
    throw std::runtime_error("scripted HTTP server: cannot listen on 127.0.0.1");
  }
  s.port = ntohs(address.sin_port);
  s.acceptor = std::thread([&s] { s.accept_loop(); });
}

ScriptedHttpServer::~ScriptedHttpServer() {
  State& s = *state_;
  {
    std::lock_guard lock(s.mutex);
    s.stopping = true;
  }
  s.changed.notify_all();
  const char byte = 0;
  (void)::write(s.wake[1], &byte, 1);
  s.acceptor.join();
  std::vector<std::thread> connections;
  {
    std::lock_guard lock(s.mutex);
    connections.swap(s.connections);
  }
  for (auto& t : connections) t.join();
  ::close(s.listener);
  ::close(s.wake[0]);
  ::close(s.wake[1]);
}

std::uint16_t ScriptedHttpServer::port() const { return state_->port; }

std::string ScriptedHttpServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(state_->port) + std::string(path);
}

std::vector<HttpRequest> ScriptedHttpServer::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

bool ScriptedHttpServer::wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, limit, [&] { return state_->requests.size() >= count; });
}

bool ScriptedHttpServer::wait_for_holds(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, limit, [&] { return state_->holds >= count; });
}

void ScriptedHttpServer::release() {
  {
    std::lock_guard lock(state_->mutex);
    ++state_->releases;
  }
  state_->changed.notify_all();
}

}  // namespace tavro::fakes
