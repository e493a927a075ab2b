#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <memory>
#include <string>

namespace tavro::network {

// One HTTP GET request over a libcurl client of its own, for a probe that
// only asks whether a server answers.
class CurlGetRequest {
 public:
  enum class Ending { answered, failed, interrupted };
  struct Result {
    Ending ending;
    std::string error;  // the client's text, for `failed` only
  };

  // Builds the client for `url`, with the connect time-out and the whole
  // request's time-out both `timeout` and otherwise the client's defaults.
  // Only URLs that name the http or https scheme themselves are accepted:
  // any other scheme, or none, is refused by the client before any traffic.
  // Error: the client's text for why it cannot be built or the URL parsed.
  static std::expected<std::unique_ptr<CurlGetRequest>, std::string> create(
      const std::string& url, std::chrono::milliseconds timeout);

  CurlGetRequest(const CurlGetRequest&) = delete;
  CurlGetRequest& operator=(const CurlGetRequest&) = delete;

  // Closes the connection, if any.
  ~CurlGetRequest();

  // Sends the request and waits, on the calling thread, for the first byte
  // of any response (whatever its status; the rest is never read), for the
  // request to fail, or for `interrupt`. Call once.
  Result run();

  // Makes `run` return `interrupted` promptly; from any thread, any time.
  void interrupt();

 private:
  struct Handles;
  explicit CurlGetRequest(std::unique_ptr<Handles> handles);
  static std::size_t on_response_bytes(char* bytes, std::size_t size, std::size_t count,
                                       void* request);

  std::unique_ptr<Handles> handles_;
  std::atomic<bool> interrupted_{false};
  bool answered_ = false;
};

}  // namespace tavro::network
