/*
 * Runs a small HTTP server inside the test process. One thread accepts connections and gives each
 * a thread of its own, which reads a request head, records it, looks up the answer set for its
 * target and sends that. The threads and the test's calls meet in one State, whose mutex guards
 * the answers, the records, the counters, the stop flag and the thread list. One condition
 * variable tells of new requests, finished answers and the stop. The destructor sets the flag,
 * wakes the waiters and joins every thread before it frees what they use.
 */
#include "tests/fakes/update_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "tests/support/run_command.h"

namespace tavro::fakes {
namespace {

// Codes without an entry, such as 599, still get a word, so that the status line keeps its three
// parts; clients go by the number.
std::string reason_phrase(int code) {
  switch (code) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

// One accepted connection, plain or TLS.
class Connection {
 public:
  // With a TLS context the handshake runs here, on the connection's own thread, so a slow client
  // does not hold up the accept loop. A failed handshake is only noted, and answer() asks for it
  // before it reads.
  Connection(int fd, SSL_CTX* tls) : fd_(fd) {
    if (tls) {
      ssl_ = SSL_new(tls);
      SSL_set_fd(ssl_, fd_);
      if (SSL_accept(ssl_) != 1) failed_ = true;
    }
  }
  ~Connection() {
    if (ssl_) {
      // OpenSSL does not allow a shutdown after a failed handshake. Otherwise this sends the
      // closing alert, by which a client can tell a body that ends with the connection from one
      // cut short.
      if (!failed_) SSL_shutdown(ssl_);
      SSL_free(ssl_);
    }
    ::close(fd_);
  }
  bool failed() const { return failed_; }

  // Above 0 is the number of bytes read; 0 and below mean an end or an error, for both transports,
  // and the caller treats these alike.
  long read(char* buffer, int size) {
    if (ssl_) return SSL_read(ssl_, buffer, size);
    return ::recv(fd_, buffer, static_cast<std::size_t>(size), 0);
  }
  // Loops because one send may take only part of the bytes. False means that the connection broke,
  // perhaps after some of them had gone out.
  bool write(std::string_view bytes) {
    while (!bytes.empty()) {
      const long n = ssl_ ? SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()))
                          : ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

 private:
  int fd_;
  SSL* ssl_ = nullptr;
  bool failed_ = false;
};

// Reads up to the blank line that ends the head and leaves any request body unparsed. Gives
// nothing when the client closes or fails before that line.
std::optional<HttpRequest> read_request(Connection& connection) {
  std::string data;
  char buffer[4096];
  while (data.find("\r\n\r\n") == std::string::npos) {
    const long n = connection.read(buffer, sizeof buffer);
    if (n <= 0) return std::nullopt;
    data.append(buffer, static_cast<std::size_t>(n));
  }
  HttpRequest request;
  std::size_t at = data.find("\r\n");
  const std::string line = data.substr(0, at);
  const std::size_t space = line.find(' ');
  request.method = line.substr(0, space);
  // The target lies between the first and the last space: in "GET /a?b=1 HTTP/1.1" these are at 3
  // and 10, so 10 - 3 - 1 = 6 characters from position 4 give "/a?b=1".
  request.target = line.substr(space + 1, line.rfind(' ') - space - 1);
  at += 2;
  for (;;) {
    const std::size_t end = data.find("\r\n", at);
    // A line end right at the start of a line is the blank line after the last header.
    if (end == at || end == std::string::npos) break;
    const std::string header = data.substr(at, end - at);
    const std::size_t colon = header.find(':');
    std::string value = colon == std::string::npos ? "" : header.substr(colon + 1);
    // Drops leading spaces only. For a value of nothing but spaces the search gives npos, and the
    // erase empties it.
    value.erase(0, value.find_first_not_of(' '));
    request.headers.emplace_back(header.substr(0, colon), value);
    at = end + 2;
  }
  return request;
}

}  // namespace

// The listener, the port and the TLS context are set before the first thread starts and stay
// unchanged until the last is joined, so they are read without the mutex.
struct FakeUpdateServer::State {
  int listener = -1;
  std::uint16_t port = 0;
  SSL_CTX* tls = nullptr;
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  bool stopping = false;
  std::map<std::string, Answer> answers;
  // In the order in which the heads were read, which need not be the order of the connections.
  std::vector<HttpRequest> requests;
  // Also counts connections whose handshake failed or whose head never came, so it can exceed the
  // number of requests.
  std::size_t answered = 0;
  std::uint64_t made_sent = 0;
  // The accept thread and one per connection; finished ones stay here until the destructor joins
  // them.
  std::vector<std::thread> threads;

  // Counts the answer as done however it ends.
  struct Answered {
    State* state;
    ~Answered() {
      {
        std::lock_guard lock(state->mutex);
        ++state->answered;
      }
      state->changed.notify_all();
    }
  };

  void answer(int fd) {
    // Declared before the connection and so destroyed after it: once an answer is counted, its
    // socket is already closed.
    const Answered answered_on_return{this};
    Connection connection(fd, tls);
    if (connection.failed()) return;
    auto request = read_request(connection);
    if (!request) return;
    // Stays 404 when the target has no answer. A set answer is copied under the lock, so serve()
    // may replace it while this one is still being sent.
    Answer answer = FakeUpdateServer::status(404);
    {
      std::lock_guard lock(mutex);
      requests.push_back(*request);
      if (auto it = answers.find(request->target); it != answers.end()) answer = it->second;
    }
    changed.notify_all();
    if (answer.stall == Answer::Stall::before_head) return wait_for_stop();
    std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " " + reason_phrase(answer.status) + "\r\n";
    for (const auto& [name, value] : answer.headers) head += name + ": " + value + "\r\n";
    // The length covers both parts of the body: an empty `body` with 200000 made bytes announces
    // 200000. A 204 has no body and an endless one has no length to give.
    if (answer.status != 204 && answer.content_length && !answer.endless)
      head += "Content-Length: " + std::to_string(answer.body.size() + answer.made_bytes) + "\r\n";
    head += "Connection: close\r\n\r\n";
    if (answer.stall == Answer::Stall::after_head) {
      // Announces the full length but sends half, rounded down: of 9 bytes the client gets 4 and
      // waits for 5 more. The connection stays open through the wait because it is a local of this
      // method.
      connection.write(head + answer.body.substr(0, answer.body.size() / 2));
      return wait_for_stop();
    }
    if (!connection.write(head + (answer.status == 204 ? std::string() : answer.body))) return;
    send_made_bytes(connection, answer);
  }

  // Sends the same 64 KiB piece again and again, so a huge body needs little memory: 150000 bytes
  // go out as 65536, 65536 and 18928. Does nothing for an answer with neither made bytes nor
  // `endless`.
  void send_made_bytes(Connection& connection, const Answer& answer) {
    const std::string piece(64 * 1024, 'x');
    for (std::uint64_t left = answer.made_bytes; answer.endless || left > 0;) {
      {
        // Looked at before each piece, as an endless body has no other end while its client keeps
        // reading.
        std::lock_guard lock(mutex);
        if (stopping) return;
      }
      const std::size_t n =
          answer.endless ? piece.size() : static_cast<std::size_t>(std::min<std::uint64_t>(left, piece.size()));
      if (!connection.write(std::string_view(piece).substr(0, n))) return;
      if (!answer.endless) left -= n;
      // Taken only after the write, so that a slow client does not block the other threads. A
      // piece whose write failed adds nothing.
      std::lock_guard lock(mutex);
      made_sent += n;
    }
  }

  void wait_for_stop() {
    std::unique_lock lock(mutex);
    // The condition is needed because requests and finished answers signal the same variable; it
    // also returns at once when the stop came before the wait.
    changed.wait(lock, [&] { return stopping; });
  }

  void accept_loop() {
    for (;;) {
      pollfd p{listener, POLLIN, 0};
      if (::poll(&p, 1, -1) < 0) return;
      {
        // Stands between the poll and the accept because the destructor wakes the poll by shutting
        // the listener down, not by a connection.
        std::lock_guard lock(mutex);
        if (stopping) return;
      }
      if (!(p.revents & POLLIN)) continue;
      const int fd = ::accept(listener, nullptr, nullptr);
      if (fd < 0) continue;
      std::lock_guard lock(mutex);
      // The new thread owns the descriptor from here on: its Connection closes it.
      threads.emplace_back([this, fd] { answer(fd); });
    }
  }
};

TlsIdentity make_self_signed_certificate(const std::filesystem::path& folder, std::string_view name) {
  TlsIdentity identity{folder / "server-cert.pem", folder / "server-key.pem"};
  in_addr v4{};
  const bool ip = ::inet_pton(AF_INET, std::string(name).c_str(), &v4) == 1;
  const std::string alt = std::string(ip ? "subjectAltName=IP:" : "subjectAltName=DNS:") + std::string(name);
  // The key is written without a passphrase (-nodes), so the server can load it without a prompt.
  const int status = testing_support::run_command(
      {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
       "-subj", "/CN=" + std::string(name), "-addext", alt, "-keyout", identity.key.string(), "-out",
       identity.certificate.string()});
  if (status != 0) throw std::runtime_error("openssl could not make a certificate");
  return identity;
}

FakeUpdateServer::Answer FakeUpdateServer::manifest(std::string json) {
  return Answer{200, {{"Content-Type", "application/json"}}, std::move(json)};
}
// The body is empty, so answer() sends "Content-Length: 0", or no length for 204.
FakeUpdateServer::Answer FakeUpdateServer::status(int code) { return Answer{code, {}, {}}; }
FakeUpdateServer::Answer FakeUpdateServer::html() {
  return Answer{200, {{"Content-Type", "text/html"}}, "<!doctype html><html><body>Update service</body></html>"};
}
FakeUpdateServer::Answer FakeUpdateServer::package(std::string bytes, bool content_length) {
  Answer a{200, {{"Content-Type", "application/octet-stream"}}, std::move(bytes)};
  a.content_length = content_length;
  return a;
}
FakeUpdateServer::Answer FakeUpdateServer::redirect(std::string location, int status) {
  return Answer{status, {{"Location", std::move(location)}}, {}};
}
FakeUpdateServer::Answer FakeUpdateServer::stall_in_package(std::string bytes) {
  Answer a = package(std::move(bytes));
  a.stall = Answer::Stall::after_head;
  return a;
}
FakeUpdateServer::Answer FakeUpdateServer::made_body(int status, std::uint64_t bytes) {
  Answer a{status, {{"Content-Type", "application/json"}}, {}};
  a.made_bytes = bytes;
  return a;
}
FakeUpdateServer::Answer FakeUpdateServer::endless_body(int status) {
  Answer a{status, {{"Content-Type", "application/json"}}, {}};
  // `content_length` keeps its default of true; answer() leaves the length out because of this
  // flag.
  a.endless = true;
  return a;
}
// The default status and headers are never sent, as answer() starts to wait before it builds the
// head.
FakeUpdateServer::Answer FakeUpdateServer::stall_before_head() {
  Answer a;
  a.stall = Answer::Stall::before_head;
  return a;
}
FakeUpdateServer::Answer FakeUpdateServer::stall_in_body(std::string json) {
  Answer a = manifest(std::move(json));
  a.stall = Answer::Stall::after_head;
  return a;
}

FakeUpdateServer::FakeUpdateServer(std::optional<TlsIdentity> identity) : state_(std::make_shared<State>()) {
  if (identity) {
    // A client that hangs up mid-answer must not end the test process:
    // OpenSSL writes without MSG_NOSIGNAL.
    ::signal(SIGPIPE, SIG_IGN);
    state_->tls = SSL_CTX_new(TLS_server_method());
    if (!state_->tls ||
        SSL_CTX_use_certificate_file(state_->tls, identity->certificate.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(state_->tls, identity->key.c_str(), SSL_FILETYPE_PEM) != 1)
      throw std::runtime_error("the TLS identity cannot be loaded");
  }
  state_->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0, which lets the system pick a free one, so servers can run side by side;
  // getsockname then tells which it was.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(state_->listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(state_->listener, 64) != 0 ||
      ::getsockname(state_->listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("the fake update server cannot listen");
  state_->port = ntohs(address.sin_port);
  std::lock_guard lock(state_->mutex);
  // Borrows the State by plain pointer, which holds because the destructor joins this thread
  // before `state_` is released.
  state_->threads.emplace_back([state = state_.get()] { state->accept_loop(); });
}

FakeUpdateServer::~FakeUpdateServer() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->changed.notify_all();
  // Wakes the accept loop's poll.
  ::shutdown(state_->listener, SHUT_RDWR);
  // The accept loop adds no thread once it has seen the stop.
  for (;;) {
    // Joined outside the lock, since the threads need the mutex to finish. A further round catches
    // a connection thread added after the swap by an accept loop that had passed its stop check
    // just before.
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(state_->mutex);
      threads.swap(state_->threads);
    }
    if (threads.empty()) break;
    for (auto& t : threads) t.join();
  }
  ::close(state_->listener);
  if (state_->tls) SSL_CTX_free(state_->tls);
}

// Replaces an earlier answer for the same path; answers already under way keep their copy.
void FakeUpdateServer::serve(std::string path, Answer answer) {
  std::lock_guard lock(state_->mutex);
  state_->answers.insert_or_assign(std::move(path), std::move(answer));
}

std::uint16_t FakeUpdateServer::port() const { return state_->port; }

std::string FakeUpdateServer::url(std::string_view path) const {
  return std::string(state_->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(state_->port) +
         std::string(path);
}

std::vector<HttpRequest> FakeUpdateServer::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

// Counts from the server's start, not from the call, so requests already recorded count too. False
// when the limit passes first.
bool FakeUpdateServer::wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, limit, [&] { return state_->requests.size() >= count; });
}

// A stalled answer counts only once the server is stopping, so waiting for one runs into the
// limit.
bool FakeUpdateServer::wait_for_answers(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, limit, [&] { return state_->answered >= count; });
}

std::uint64_t FakeUpdateServer::made_bytes_sent() const {
  std::lock_guard lock(state_->mutex);
  return state_->made_sent;
}

}  // namespace tavro::fakes
