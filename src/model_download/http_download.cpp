/*
 * Runs one GET at a time on a libcurl multi handle, driven by the calling thread. `request` starts
 * a transfer for each hop and waits until the header callback has seen a final head; `next_piece`
 * goes on driving the same transfer and hands out what the body callback has gathered. Both wait
 * in one loop that lets libcurl work, looks at the cancel signal and the deadline, and sleeps
 * until something happens. The callbacks run inside those libcurl calls, so the state they share
 * needs no lock. `request` must succeed before `next_piece` has a body to give.
 */
#include "model_download/http_download.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <random>
#include <tuple>

namespace tavro::model_download {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* allowed_protocols = "http,https";
constexpr int max_redirects = 10;
// Checked before a delivery is added, so the buffer can pass 4194304 bytes by up to one delivery.
constexpr std::size_t held_body_limit = 4 << 20;
constexpr long receive_buffer = 256 * 1024;
// Upper bound of one poll; libcurl shortens it to its own next deadline.
constexpr std::chrono::milliseconds poll_interval{1000};

// The static makes the global setup run once for the process, even with several threads here at
// once, and a failure is kept for later calls.
bool curl_ready() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  return out;
}

std::string_view trim(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// A parsed URL, freed when it goes.
struct Url {
  CURLU* handle = curl_url();
  Url() = default;
  Url(const Url&) = delete;
  Url& operator=(const Url&) = delete;
  ~Url() { curl_url_cleanup(handle); }

  // On a fresh handle the text must be a full URL with its scheme; on a handle that already holds
  // one, libcurl resolves a relative text against it. `request` relies on both.
  std::expected<void, std::string> set(const std::string& text) {
    if (handle == nullptr) return std::unexpected(std::string(curl_easy_strerror(CURLE_OUT_OF_MEMORY)));
    // The URL reaches libcurl as a C string, cut at the first NUL.
    if (text.find('\0') != std::string::npos) return std::unexpected(std::string(curl_url_strerror(CURLUE_MALFORMED_INPUT)));
    if (const CURLUcode code = curl_url_set(handle, CURLUPART_URL, text.c_str(), 0); code != CURLUE_OK) {
      return std::unexpected(std::string(curl_url_strerror(code)));
    }
    return {};
  }
  // An absent part and a failed read both give an empty string; the text libcurl allocates is
  // copied and freed here.
  std::string part(CURLUPart which, unsigned flags = 0) const {
    char* value = nullptr;
    if (curl_url_get(handle, which, &value, flags) != CURLUE_OK || value == nullptr) return {};
    std::string out(value);
    curl_free(value);
    return out;
  }
  // Letter case in scheme and host is evened out and a missing port becomes the scheme's default,
  // so an http URL with port 80 written out and one without it have the same origin.
  std::tuple<std::string, std::string, std::string> origin() const {
    return {lower_ascii(part(CURLUPART_SCHEME)), lower_ascii(part(CURLUPART_HOST)),
            part(CURLUPART_PORT, CURLU_DEFAULT_PORT)};
  }
};

bool is_redirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

struct HttpDownload::Impl {
  CancelSignalPtr signal;
  // Kept from one request to the next, so that libcurl can reuse open connections.
  CURLM* multi = nullptr;
  std::optional<ModelDownloadCancelSignal::Waiter> waiter;
  std::minstd_rand coin{std::random_device{}()};

  CURL* easy = nullptr;
  bool added = false;
  curl_slist* header_list = nullptr;
  std::array<char, CURL_ERROR_SIZE> error_text{};

  // The response being received.
  int status = 0;
  bool head_done = false;
  std::optional<std::string> content_range, content_type, location;
  bool done = false;
  CURLcode result = CURLE_OK;
  std::string pending;  // body bytes not handed out yet
  std::string handed;   // the piece last handed out
  bool paused = false;

  ~Impl() {
    // The wake callback holds the bare multi handle, so the waiter goes before that handle is
    // freed; the easy handle in turn must leave the multi handle before the cleanup.
    waiter.reset();
    drop();
    if (multi != nullptr) curl_multi_cleanup(multi);
  }

  // Brings the state of the last response back to its starting values, while the multi handle and
  // the waiter stay. Bytes handed out by `next_piece` are no longer valid after this.
  void drop() {
    if (added) curl_multi_remove_handle(multi, easy);
    added = false;
    if (easy != nullptr) curl_easy_cleanup(easy);
    easy = nullptr;
    // Freed after the easy handle, which uses the list without copying it.
    curl_slist_free_all(header_list);
    header_list = nullptr;
    status = 0;
    head_done = done = paused = false;
    result = CURLE_OK;
    content_range.reset();
    content_type.reset();
    location.reset();
    pending.clear();
    handed.clear();
    error_text[0] = '\0';
  }

  std::string failure_text() const {
    return error_text[0] != '\0' ? std::string(error_text.data()) : std::string(curl_easy_strerror(result));
  }

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self) {
    auto& s = *static_cast<Impl*>(self);
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
      // A new head: an informational one before it is forgotten.
      const std::size_t space = line.find(' ');
      s.status = 0;
      if (space != std::string_view::npos) {
        // "HTTP/1.1 206 Partial Content" has its first space at 8, so indexes 9 to 11 are read and
        // the status grows 2, 20, 206. A line without digits there leaves 0.
        for (std::size_t i = space + 1; i < line.size() && i < space + 4 && line[i] >= '0' && line[i] <= '9'; ++i) {
          s.status = s.status * 10 + (line[i] - '0');
        }
      }
      s.content_range.reset();
      s.content_type.reset();
      s.location.reset();
    } else if (line.empty()) {
      // The blank line ends a head; after a 1xx status the wait goes on, as the final head is
      // still to come.
      if (s.status >= 200 || s.status < 100) s.head_done = true;
    } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
      const std::string name = lower_ascii(trim(line.substr(0, colon)));
      std::string value(trim(line.substr(colon + 1)));
      if (name == "content-range") s.content_range = std::move(value);
      if (name == "content-type") s.content_type = std::move(value);
      if (name == "location") s.location = std::move(value);
    }
    return size * count;
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self) {
    auto& s = *static_cast<Impl*>(self);
    // libcurl keeps the refused bytes and delivers them again once the transfer is resumed, so
    // nothing is lost by returning without a copy.
    if (s.pending.size() >= held_body_limit) {
      s.paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    s.pending.append(data, size * count);
    return size * count;
  }

  std::expected<void, std::string> start(const std::string& url, const RequestHeaders& headers, bool send_given) {
    drop();
    easy = curl_easy_init();
    if (easy == nullptr) return std::unexpected(std::string(curl_easy_strerror(CURLE_FAILED_INIT)));
    auto add_header = [&](const std::string& name, const std::string& value) {
      // "Name;" sends a header with an empty value; "Name:" would remove it.
      const std::string line = value.empty() ? name + ";" : name + ": " + value;
      if (curl_slist* grown = curl_slist_append(header_list, line.c_str())) header_list = grown;
    };
    if (send_given) {
      for (const auto& [name, value] : headers.given) add_header(name, value);
    }
    if (headers.range) add_header("Range", *headers.range);
    CURLcode set = CURLE_OK;
    // Keeps the first failing code; later options are still set, and one check at the end covers
    // them all.
    const auto apply = [&set](CURLcode code) {
      if (set == CURLE_OK) set = code;
    };
    apply(curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text.data()));
    apply(curl_easy_setopt(easy, CURLOPT_URL, url.c_str()));
    apply(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, allowed_protocols));
    apply(curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, allowed_protocols));
    apply(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L));
    apply(curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L));
    apply(curl_easy_setopt(easy, CURLOPT_HTTPHEADER, header_list));
    apply(curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
    // Lets the cleanup return without waiting for a name lookup that still runs in a thread, so a
    // canceled download can end promptly.
    apply(curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L));
    // Without this a proxy's answer to CONNECT would reach `on_header`, and its blank line would
    // count as the end of the real head.
    apply(curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
    apply(curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, receive_buffer));
    apply(curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::on_header));
    apply(curl_easy_setopt(easy, CURLOPT_HEADERDATA, this));
    apply(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::on_body));
    apply(curl_easy_setopt(easy, CURLOPT_WRITEDATA, this));
    if (set != CURLE_OK) return std::unexpected(std::string(curl_easy_strerror(set)));
    if (const CURLMcode code = curl_multi_add_handle(multi, easy); code != CURLM_OK) {
      return std::unexpected(std::string(curl_multi_strerror(code)));
    }
    added = true;
    return {};
  }

  // Drives the transfer until `ready()` holds, the signal is canceled or
  // `deadline` passes.
  template <class Ready>
  WaitEnd wait_until(Ready ready, Clock::time_point deadline, std::string& error) {
    for (;;) {
      // The coin decides whether the signal is looked at before libcurl runs or only after
      // `ready()` has had its chance. When both hold, the first order reports the cancel and the
      // second the data.
      const bool cancel_first = (coin() & 1) != 0;
      if (cancel_first && signal->is_canceled()) return WaitEnd::canceled;
      int running = 0;
      if (const CURLMcode code = curl_multi_perform(multi, &running); code != CURLM_OK) {
        error = curl_multi_strerror(code);
        return WaitEnd::failed;
      }
      int queued = 0;
      while (const CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        done = true;
        result = message->data.result;
      }
      // Comes before the deadline check, so data that arrived in this round counts even when the
      // time is up.
      if (ready()) return WaitEnd::ready;
      if (!cancel_first && signal->is_canceled()) return WaitEnd::canceled;
      const auto now = Clock::now();
      if (now >= deadline) return WaitEnd::timed_out;
      // Rounded up, so that 0.3 ms left becomes one 1 ms sleep and not a run of zero-length polls;
      // 5 s left is cut to 1000 ms.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
      const int wait_ms = static_cast<int>(std::min(left, poll_interval).count());
      if (const CURLMcode code = curl_multi_poll(multi, nullptr, 0, wait_ms, nullptr); code != CURLM_OK) {
        error = curl_multi_strerror(code);
        return WaitEnd::failed;
      }
    }
  }
};

HttpDownload::HttpDownload(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

HttpDownload::~HttpDownload() = default;

std::expected<std::unique_ptr<HttpDownload>, std::string> HttpDownload::create(CancelSignalPtr signal) {
  if (!curl_ready()) return std::unexpected(std::string(curl_easy_strerror(CURLE_FAILED_INIT)));
  auto impl = std::make_unique<Impl>();
  impl->signal = std::move(signal);
  impl->multi = curl_multi_init();
  if (impl->multi == nullptr) return std::unexpected(std::string(curl_easy_strerror(CURLE_FAILED_INIT)));
  CURLM* multi = impl->multi;
  // curl_multi_wakeup may be called from another thread; it ends a running poll, and the loop then
  // comes round to look at the signal.
  impl->waiter.emplace(impl->signal->wake_on_cancel([multi] { curl_multi_wakeup(multi); }));
  return std::unique_ptr<HttpDownload>(new HttpDownload(std::move(impl)));
}

HttpDownload::HeadWait HttpDownload::request(const std::string& url, const RequestHeaders& headers,
                                             std::chrono::milliseconds limit) {
  Impl& s = *impl_;
  Url first;
  if (auto ok = first.set(url); !ok) return {WaitEnd::failed, {}, ok.error()};
  const auto origin = first.origin();
  std::string current = first.part(CURLUPART_URL);
  for (int hop = 0;; ++hop) {
    Url here;
    if (auto ok = here.set(current); !ok) return {WaitEnd::failed, {}, ok.error()};
    // Compared with the first URL's origin and not with the previous hop's, so headers withheld
    // from another host are sent again if a later hop returns to the first one.
    if (auto ok = s.start(current, headers, here.origin() == origin); !ok) return {WaitEnd::failed, {}, ok.error()};
    std::string error;
    // The deadline is set anew for each hop, so a chain of redirects can take longer than `limit`
    // in total.
    const WaitEnd end = s.wait_until([&] { return s.head_done || s.done; }, Clock::now() + limit, error);
    if (end != WaitEnd::ready) return {end, {}, error};
    // The transfer ended before a whole head came, so there is no response to report.
    if (!s.head_done) return {WaitEnd::failed, {}, s.failure_text()};
    if (is_redirect(s.status) && s.location) {
      // Hops count from 0, so ten redirects are followed and an eleventh fails. A redirect without
      // a Location does not get here and is returned as the final response.
      if (hop == max_redirects) return {WaitEnd::failed, {}, "too many redirects"};
      // A relative Location is resolved against the URL it came from.
      if (auto ok = here.set(*s.location); !ok) return {WaitEnd::failed, {}, ok.error()};
      current = here.part(CURLUPART_URL);
      continue;
    }
    ResponseHead head{s.status, s.content_range, s.content_type, std::nullopt};
    curl_off_t length = -1;
    // libcurl gives -1 for a length that was not declared, which leaves `content_length` empty.
    if (curl_easy_getinfo(s.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
      head.content_length = static_cast<std::uint64_t>(length);
    }
    return {WaitEnd::ready, std::move(head), {}};
  }
}

HttpDownload::PieceWait HttpDownload::next_piece(std::chrono::milliseconds limit) {
  Impl& s = *impl_;
  s.handed.clear();
  if (s.pending.empty() && !s.done) {
    std::string error;
    const WaitEnd end = s.wait_until([&] { return !s.pending.empty() || s.done; }, Clock::now() + limit, error);
    if (end != WaitEnd::ready) return {end, {}, error};
  }
  // Bytes already received go out before a failure is told, so the caller first gets what came
  // ahead of the break.
  if (!s.pending.empty()) {
    // Leaves `pending` empty, which makes room for what the resume below may deliver, and keeps
    // the bytes alive in `handed` for the caller.
    s.handed.swap(s.pending);
    if (s.paused) {
      // Cleared first, because the resume may call `on_body` at once and that may set it again.
      s.paused = false;
      curl_easy_pause(s.easy, CURLPAUSE_CONT);
    }
    return {WaitEnd::ready, std::span(reinterpret_cast<const std::uint8_t*>(s.handed.data()), s.handed.size()), {}};
  }
  // A connection closed before the declared length is an end like any
  // other: the caller compares what came with what was declared.
  if (s.result == CURLE_OK || s.result == CURLE_PARTIAL_FILE) return {WaitEnd::ready, {}, {}};
  return {WaitEnd::failed, {}, s.failure_text()};
}

}  // namespace tavro::model_download
