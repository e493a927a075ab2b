// A fake update server on 127.0.0.1: answers each path with what the test
// set for it (a manifest, a package with or without Content-Length, 204,
// 404, 500, 599, a redirect, an HTML page, a stall before the head or in
// the middle of the body, a long or endless body made as it is sent), 404
// for any other path, and records every request's line and headers and how
// many bytes of made bodies went out. It speaks plain HTTP/1.1, or TLS with a
// certificate that openssl makes at test time.
//
// Guaranteed: one request per connection, each answer with "Connection:
// close" and, unless the answer leaves it out, Content-Length (a body
// without one ends with the connection). A request is recorded before its
// answer is sent.
// Destroying the server ends every stalled answer at once and joins its
// threads.
// Threads: the server runs threads of its own; every method may be called
// from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/fakes/scripted_http_server.h"

namespace tavro::fakes {

// A certificate and its private key in PEM files.
struct TlsIdentity {
  std::filesystem::path certificate;
  std::filesystem::path key;
};

// Makes a self-signed certificate for `name` (an IP address gets an IP
// subject alternative name, anything else a DNS one) with the openssl tool,
// in `folder`. Throws std::runtime_error when openssl fails.
TlsIdentity make_self_signed_certificate(const std::filesystem::path& folder, std::string_view name = "127.0.0.1");

class FakeUpdateServer {
 public:
  struct Answer {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    enum class Stall { none, before_head, after_head } stall = Stall::none;
    bool content_length = true;  // false: the body ends with the connection
    // After `body`, this many more bytes made as they are sent ('x'), held
    // nowhere; with `endless`, bytes until the client hangs up.
    std::uint64_t made_bytes = 0;
    bool endless = false;
  };
  static Answer manifest(std::string json);
  static Answer status(int code);
  static Answer html();
  // The bytes as application/octet-stream, with or without Content-Length.
  static Answer package(std::string bytes, bool content_length = true);
  // `status` (302 unless given) with Location `location`.
  static Answer redirect(std::string location, int status = 302);
  // No head at all until the server goes.
  static Answer stall_before_head();
  // The head (with the whole body's length) and half of `json`, then
  // nothing until the server goes.
  static Answer stall_in_body(std::string json);
  // The same for a package's bytes.
  static Answer stall_in_package(std::string bytes);
  // `status` with a body of `bytes` made as it is sent, with its length.
  static Answer made_body(int status, std::uint64_t bytes);
  // `status` with a body without length that never ends.
  static Answer endless_body(int status);

  // Plain HTTP, or TLS with `identity`.
  explicit FakeUpdateServer(std::optional<TlsIdentity> identity = std::nullopt);
  ~FakeUpdateServer();
  FakeUpdateServer(const FakeUpdateServer&) = delete;
  FakeUpdateServer& operator=(const FakeUpdateServer&) = delete;

  // Answers the request target `path` (path and query as sent) with `answer`
  // from now on.
  void serve(std::string path, Answer answer);

  std::uint16_t port() const;
  // "http://127.0.0.1:<port>" or "https://…" followed by `path`.
  std::string url(std::string_view path = "/") const;

  std::vector<HttpRequest> requests() const;
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const;
  // Waits up to `limit` until `count` answers have been sent or given up.
  bool wait_for_answers(std::size_t count, std::chrono::milliseconds limit) const;
  // Bytes of made bodies that the connections took, over every answer.
  std::uint64_t made_bytes_sent() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace tavro::fakes
