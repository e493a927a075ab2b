#include "tests/fakes/sentry_receiver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "json/parse.h"

namespace tavro::fakes {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

struct Request {
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;

  std::string header(std::string_view name) const {
    for (const auto& [n, v] : headers)
      if (n == name) return v;
    return {};
  }
};

// Reads one request from `fd`, keeping what follows it in `buffer`; none at
// the end of the connection or on a malformed request.
std::optional<Request> read_request(int fd, std::string& buffer) {
  auto fill = [&]() {
    char chunk[4096];
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(got));
    return true;
  };
  std::size_t end;
  while ((end = buffer.find("\r\n\r\n")) == std::string::npos)
    if (!fill()) return std::nullopt;
  Request request;
  std::string_view head(buffer.data(), end);
  const auto line_end = head.find("\r\n");
  const std::string_view line = head.substr(0, line_end);
  const auto first_space = line.find(' ');
  const auto second_space = line.find(' ', first_space + 1);
  if (first_space == std::string_view::npos || second_space == std::string_view::npos) return std::nullopt;
  request.method = std::string(line.substr(0, first_space));
  request.path = std::string(line.substr(first_space + 1, second_space - first_space - 1));
  std::string_view rest = line_end == std::string_view::npos ? std::string_view{} : head.substr(line_end + 2);
  while (!rest.empty()) {
    const auto next = rest.find("\r\n");
    const std::string_view header = rest.substr(0, next);
    rest = next == std::string_view::npos ? std::string_view{} : rest.substr(next + 2);
    const auto colon = header.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = header.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    request.headers.emplace_back(lower(header.substr(0, colon)), std::string(value));
  }
  std::size_t length = 0;
  const std::string length_text = request.header("content-length");
  std::from_chars(length_text.data(), length_text.data() + length_text.size(), length);
  buffer.erase(0, end + 4);
  while (buffer.size() < length)
    if (!fill()) return std::nullopt;
  request.body = buffer.substr(0, length);
  buffer.erase(0, length);
  return request;
}

// An envelope: a header line, then items of an item header line and a
// payload of "length" bytes (or up to the next line break without one).
std::optional<ReceivedEnvelope> parse_envelope(std::string_view body) {
  auto take_line = [&](std::string_view& text) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    return line;
  };
  ReceivedEnvelope envelope;
  auto header = json::parse_value(take_line(body));
  if (!header || !header->is_object()) return std::nullopt;
  envelope.header = std::move(*header);
  while (!body.empty()) {
    const std::string_view item_line = take_line(body);
    if (item_line.empty()) continue;
    auto item_header = json::parse_value(item_line);
    if (!item_header || !item_header->is_object()) return std::nullopt;
    const json::Value* type = item_header->find("type");
    if (type == nullptr || !type->is_string()) return std::nullopt;
    std::string_view payload;
    if (const json::Value* length = item_header->find("length"); length != nullptr) {
      if (!length->is_number() || !length->as_number().is_integer()) return std::nullopt;
      const auto size = static_cast<std::size_t>(length->as_number().as_unsigned());
      if (size > body.size()) return std::nullopt;
      payload = body.substr(0, size);
      body.remove_prefix(size);
      if (!body.empty()) {
        if (body.front() != '\n') return std::nullopt;
        body.remove_prefix(1);
      }
    } else {
      payload = take_line(body);
    }
    auto value = json::parse_value(payload);
    if (!value) return std::nullopt;
    envelope.items.push_back({type->as_string(), std::move(*value)});
  }
  return envelope;
}

void write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (written <= 0) return;
    data.remove_prefix(static_cast<std::size_t>(written));
  }
}

void answer(int fd, int status, std::string_view body) {
  const std::string reason = status == 200 ? "OK" : "Bad Request";
  write_all(fd, "HTTP/1.1 " + std::to_string(status) + " " + reason +
                    "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                    std::string(body));
}

}  // namespace

const json::Value& member_at(const json::Value& value, std::initializer_list<std::string_view> path) {
  const json::Value* at = &value;
  for (auto key : path) {
    at = at->find(key);
    if (at == nullptr) throw std::out_of_range("no member " + std::string(key));
  }
  return *at;
}

struct FakeSentryReceiver::State {
  int listener = -1;
  int wake[2] = {-1, -1};
  std::uint16_t port = 0;
  std::thread acceptor;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<ReceivedEnvelope> envelopes;
  int rejected = 0;
  std::vector<int> connections;
  std::vector<std::thread> workers;
  bool stopping = false;

  std::size_t count(std::string_view type) const {
    std::size_t n = 0;
    for (const auto& envelope : envelopes)
      for (const auto& item : envelope.items) n += item.type == type ? 1 : 0;
    return n;
  }

  bool accepted(const Request& request) const {
    const std::string path = "/api/" + std::string(kProjectId) + "/envelope/";
    const std::string auth = request.header("x-sentry-auth");
    return request.method == "POST" && request.path == path &&
           request.header("content-type") == "application/x-sentry-envelope" &&
           auth.find("sentry_version=7") != std::string::npos &&
           auth.find("sentry_key=" + std::string(kPublicKey)) != std::string::npos;
  }

  void serve(int fd) {
    std::string buffer;
    while (auto request = read_request(fd, buffer)) {
      std::optional<ReceivedEnvelope> envelope;
      if (accepted(*request)) envelope = parse_envelope(request->body);
      std::string id;
      {
        std::lock_guard lock(mutex);
        if (envelope) {
          if (const json::Value* event_id = envelope->header.find("event_id"); event_id && event_id->is_string())
            id = event_id->as_string();
          envelopes.push_back(std::move(*envelope));
        } else {
          ++rejected;
        }
      }
      changed.notify_all();
      answer(fd, envelope ? 200 : 400, envelope ? R"({"id":")" + id + "\"}" : R"({"detail":"rejected"})");
    }
  }

  void accept_loop() {
    while (true) {
      pollfd waits[2] = {{listener, POLLIN, 0}, {wake[0], POLLIN, 0}};
      if (::poll(waits, 2, -1) < 0) continue;
      if (waits[1].revents != 0) return;
      const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::lock_guard lock(mutex);
      if (stopping) {
        ::close(fd);
        return;
      }
      connections.push_back(fd);
      workers.emplace_back([this, fd] { serve(fd); });
    }
  }

  template <class Done>
  bool wait(std::chrono::milliseconds limit, Done done) const {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, done);
  }
};

FakeSentryReceiver::FakeSentryReceiver() : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (s.listener < 0 || ::bind(s.listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(s.listener, 16) != 0 || ::getsockname(s.listener, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
      ::pipe2(s.wake, O_CLOEXEC) != 0) {
    throw std::runtime_error("fake crash-report endpoint: cannot listen on 127.0.0.1");
  }
  s.port = ntohs(address.sin_port);
  s.acceptor = std::thread([&s] { s.accept_loop(); });
}

FakeSentryReceiver::~FakeSentryReceiver() {
  State& s = *state_;
  {
    std::lock_guard lock(s.mutex);
    s.stopping = true;
    for (int fd : s.connections) ::shutdown(fd, SHUT_RDWR);
  }
  const char quit = 'q';
  (void)!::write(s.wake[1], &quit, 1);
  s.acceptor.join();
  for (auto& worker : s.workers) worker.join();
  for (int fd : s.connections) ::close(fd);
  for (int fd : {s.listener, s.wake[0], s.wake[1]})
    if (fd >= 0) ::close(fd);
}

std::uint16_t FakeSentryReceiver::port() const { return state_->port; }

std::string FakeSentryReceiver::dsn() const {
  return "http://" + std::string(kPublicKey) + "@127.0.0.1:" + std::to_string(state_->port) + "/" +
         std::string(kProjectId);
}

std::vector<ReceivedEnvelope> FakeSentryReceiver::envelopes() const {
  std::lock_guard lock(state_->mutex);
  return state_->envelopes;
}

std::vector<json::Value> FakeSentryReceiver::events() const {
  std::vector<json::Value> found;
  for (const auto& envelope : envelopes())
    for (const auto& item : envelope.items)
      if (item.type == "event") found.push_back(item.payload);
  return found;
}

std::vector<json::Value> FakeSentryReceiver::sessions() const {
  std::vector<json::Value> found;
  for (const auto& envelope : envelopes())
    for (const auto& item : envelope.items)
      if (item.type == "session") found.push_back(item.payload);
  return found;
}

int FakeSentryReceiver::rejected() const {
  std::lock_guard lock(state_->mutex);
  return state_->rejected;
}

bool FakeSentryReceiver::wait_for_events(std::size_t count, std::chrono::milliseconds limit) const {
  return state_->wait(limit, [&] { return state_->count("event") >= count; });
}

bool FakeSentryReceiver::wait_for_sessions(std::size_t count, std::chrono::milliseconds limit) const {
  return state_->wait(limit, [&] { return state_->count("session") >= count; });
}

}  // namespace tavro::fakes
