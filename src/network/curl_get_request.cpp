#include "network/curl_get_request.h"

#include <curl/curl.h>

#include <array>
#include <utility>

namespace tavro::network {
namespace {

// The client's process-wide set-up; libcurl's own initialisation is
// thread-safe in the versions we build against, and is done once.
bool curl_ready() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

constexpr const char* probe_protocols = "http,https";

// Upper bound of one wait; libcurl shortens it to its own next deadline.
constexpr int poll_interval_ms = 1000;

}  // namespace

struct CurlGetRequest::Handles {
  CURLU* url = nullptr;
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  bool added = false;
  std::array<char, CURL_ERROR_SIZE> error_text{};

  ~Handles() {
    if (added) curl_multi_remove_handle(multi, easy);
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (multi != nullptr) curl_multi_cleanup(multi);
    if (url != nullptr) curl_url_cleanup(url);
  }
};

CurlGetRequest::CurlGetRequest(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}

CurlGetRequest::~CurlGetRequest() = default;

std::expected<std::unique_ptr<CurlGetRequest>, std::string> CurlGetRequest::create(
    const std::string& url, std::chrono::milliseconds timeout) {
  if (!curl_ready()) return std::unexpected(std::string{curl_easy_strerror(CURLE_FAILED_INIT)});
  auto handles = std::make_unique<Handles>();
  handles->url = curl_url();
  handles->multi = curl_multi_init();
  handles->easy = curl_easy_init();
  if (handles->url == nullptr || handles->multi == nullptr || handles->easy == nullptr) {
    return std::unexpected(std::string{curl_easy_strerror(CURLE_FAILED_INIT)});
  }
  // The URL would reach the client as a C string, cut at the first NUL.
  if (url.find('\0') != std::string::npos) {
    return std::unexpected(std::string{curl_url_strerror(CURLUE_MALFORMED_INPUT)});
  }
  // Parsed without guessing a scheme, so that only a URL that names its
  // scheme can pass the protocol restriction below.
  if (const CURLUcode parsed = curl_url_set(handles->url, CURLUPART_URL, url.c_str(), 0);
      parsed != CURLUE_OK) {
    return std::unexpected(std::string{curl_url_strerror(parsed)});
  }

  std::unique_ptr<CurlGetRequest> request{new CurlGetRequest(std::move(handles))};
  CURL* easy = request->handles_->easy;
  const auto timeout_ms = static_cast<long>(timeout.count());
  CURLcode set = CURLE_OK;
  const auto apply = [&set](CURLcode result) {
    if (set == CURLE_OK) set = result;
  };
  apply(curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, request->handles_->error_text.data()));
  apply(curl_easy_setopt(easy, CURLOPT_CURLU, request->handles_->url));
  apply(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, probe_protocols));
  apply(curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, probe_protocols));
  apply(curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L));
  apply(curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms));
  apply(curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeout_ms));
  // Threads, not signals, for the name look-up: we are one thread among many.
  apply(curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
  // A name look-up still running when the probe is stopped or times out is
  // left to finish on its own instead of being waited for.
  apply(curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L));
  // A proxy's answer to a tunnel request is not the server's answer.
  apply(curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
  apply(curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CurlGetRequest::on_response_bytes));
  apply(curl_easy_setopt(easy, CURLOPT_HEADERDATA, request.get()));
  apply(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlGetRequest::on_response_bytes));
  apply(curl_easy_setopt(easy, CURLOPT_WRITEDATA, request.get()));
  if (set != CURLE_OK) return std::unexpected(std::string{curl_easy_strerror(set)});
  return request;
}

std::size_t CurlGetRequest::on_response_bytes(char*, std::size_t, std::size_t, void* request) {
  // The first byte of a response is all we need: stop the transfer here so
  // that nothing more is read.
  static_cast<CurlGetRequest*>(request)->answered_ = true;
  return 0;
}

CurlGetRequest::Result CurlGetRequest::run() {
  Handles& handles = *handles_;
  if (const CURLMcode added = curl_multi_add_handle(handles.multi, handles.easy); added != CURLM_OK) {
    return {Ending::failed, curl_multi_strerror(added)};
  }
  handles.added = true;
  while (!interrupted_.load()) {
    int running = 0;
    if (const CURLMcode step = curl_multi_perform(handles.multi, &running); step != CURLM_OK) {
      return {Ending::failed, curl_multi_strerror(step)};
    }
    int queued = 0;
    while (const CURLMsg* message = curl_multi_info_read(handles.multi, &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      if (answered_) return {Ending::answered, {}};
      const CURLcode result = message->data.result;
      const char* detail = handles.error_text.data();
      return {Ending::failed, detail[0] != '\0' ? std::string{detail} : curl_easy_strerror(result)};
    }
    if (running == 0) return {Ending::failed, curl_easy_strerror(CURLE_GOT_NOTHING)};
    if (const CURLMcode waited = curl_multi_poll(handles.multi, nullptr, 0, poll_interval_ms, nullptr);
        waited != CURLM_OK) {
      return {Ending::failed, curl_multi_strerror(waited)};
    }
  }
  return {Ending::interrupted, {}};
}

void CurlGetRequest::interrupt() {
  interrupted_.store(true);
  curl_multi_wakeup(handles_->multi);
}

}  // namespace tavro::network
