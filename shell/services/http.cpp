/*
 * Performs HTTP requests for a window with libcurl, in steps: fetch checks the arguments and the
 * scope and files a Request under a random rid, fetch_send starts a detached thread for it, and
 * fetch_read_body takes the body piece by piece. The table belongs to the main thread; a Request
 * is shared with its transfer thread, and its mutex guards the changing state. A call that cannot
 * be answered yet is parked in the Request, and the side that takes it out under the lock answers
 * it. A rid is spent once a read has had the end or the failure, or after fetch_cancel.
 */
#include "shell/services/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include "base/base64.h"
#include "base/debug_text.h"
#include "shell/app_handle.h"
#include "shell/plugin_call.h"
#include "shell/resource_table.h"
#include "shell/scope.h"

namespace shell {
namespace {

// How much of a body may wait for the page before the transfer pauses.
constexpr std::size_t kBufferedLimit = 4 * 1024 * 1024;
constexpr long kDefaultRedirections = 20;

using Headers = std::vector<std::pair<std::string, std::string>>;

Json headers_json(const Headers& headers) {
  Json out = Json::array();
  for (const auto& [k, v] : headers) out.push_back(Json::array({k, v}));
  return out;
}

struct Request;

struct Entry {
  std::string label;
  std::shared_ptr<Request> request;
};
// The window's requests by rid. Main thread only.
using RequestTable = std::map<std::uint32_t, Entry>;

struct Request {
  // Set by fetch, read by the transfer thread after start.
  std::string url;
  std::string method;
  Headers headers;
  std::vector<std::uint8_t> body;
  long connect_timeout_ms = 0;
  long max_redirections = kDefaultRedirections;
  std::uint32_t rid = 0;

  // Atomic because on_progress reads it without the mutex. cancel still sets it under the mutex,
  // or on_body could test it, miss the wake-up and wait on.
  std::atomic<bool> cancelled{false};
  std::mutex mutex;
  std::condition_variable space;
  bool started = false;
  bool head_done = false;
  long status = 0;
  std::string status_text;
  Headers response_headers;
  std::string final_url;
  std::optional<PluginCall> waiting_send;
  std::deque<std::vector<std::uint8_t>> chunks;
  std::size_t buffered = 0;
  bool finished = false;
  std::string error;
  // A read parked here implies that chunks is empty, since next_piece hands out a waiting chunk at
  // once.
  std::optional<PluginCall> waiting_read;
  // The last piece or the failure went to a read: the rid is spent.
  bool ended = false;
  // Set by send, for the transfer thread: the way to the main thread, where
  // the table that holds this request lives.
  std::shared_ptr<MainThreadHandle> main_thread;
  // Weak because the table owns the request through its entry: a shared pointer back would form a
  // cycle that keeps both alive.
  std::weak_ptr<RequestTable> table;
};

// Runs on the transfer thread, which is also the one that writes the head fields, so it needs no
// lock after complete_head.
Json head_json(Request& r) {
  Json out;
  out["status"] = r.status;
  out["statusText"] = r.status_text;
  out["headers"] = headers_json(r.response_headers);
  out["url"] = r.final_url;
  out["rid"] = r.rid;
  return out;
}

// What a read answers now, or nothing when it must wait. Under the lock.
std::optional<std::expected<Json, std::string>> next_piece(Request& r) {
  // Body data goes out before a failure or the end: with two chunks buffered and the transfer
  // failed, two reads get data and the third gets the error.
  if (!r.chunks.empty()) {
    std::vector<std::uint8_t> chunk = std::move(r.chunks.front());
    r.chunks.pop_front();
    r.buffered -= chunk.size();
    r.space.notify_all();
    return Json{{"data", tavro::base::base64_encode(chunk)}, {"done", false}};
  }
  // Marks an answer that spends the rid. A chunk returns above and leaves this unset, even if it
  // is the last one, so a full body takes one more read to get done.
  if (r.cancelled || r.finished) r.ended = true;
  if (r.cancelled) return std::unexpected(std::string("Request cancelled"));
  if (!r.finished) return std::nullopt;
  if (!r.error.empty()) return std::unexpected(r.error);
  return Json{{"data", ""}, {"done", true}};
}

// A read that was waiting took the last piece on the transfer's thread: the
// table lets the request go on the main thread, before the page has the
// answer in hand (both go through the main loop, in this order).
void drop_from_table(const std::shared_ptr<Request>& request) {
  if (!request->main_thread) return;
  (void)request->main_thread->post([table = request->table, rid = request->rid, held = request.get()](AppHandle&) {
    auto requests = table.lock();
    if (!requests) return;
    auto found = requests->find(rid);
    // The rid may belong to a newer request by now, so the pointer has to match too; it is
    // compared and not dereferenced.
    if (found != requests->end() && found->second.request.get() == held) requests->erase(found);
  });
}

// Called from curl when the final head is known (first body bytes or the
// end of the transfer). Under the lock; answers the waiting send.
void complete_head(Request& r, CURL* curl, std::optional<PluginCall>& answer_send) {
  // on_body calls this for each piece and run_transfer at the end, so later calls must do nothing.
  if (r.head_done) return;
  r.head_done = true;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.status);
  char* effective = nullptr;
  curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective);
  r.final_url = effective ? effective : r.url;
  answer_send = std::move(r.waiting_send);
  // Moving from an optional leaves it engaged; without the reset a later check would find a call
  // that was already handed over.
  r.waiting_send.reset();
}

struct Transfer {
  std::shared_ptr<Request> request;
  CURL* curl;
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  std::lock_guard lock(t->request->mutex);
  Request& r = *t->request;
  if (line.starts_with("HTTP/")) {
    // A new response begins (after a redirect or an interim answer).
    r.response_headers.clear();
    r.status_text.clear();
    // "HTTP/1.1 404 Not Found" has spaces at 8 and 12, so the text from 13 on is kept, "Not
    // Found". "HTTP/2 200" has no second space and leaves the text empty.
    const std::size_t code = line.find(' ');
    const std::size_t text = code == std::string_view::npos ? code : line.find(' ', code + 1);
    if (text != std::string_view::npos) r.status_text = std::string(line.substr(text + 1));
  } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    r.response_headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  return n;
}

// Blocking in here is the flow control: curl reads no more from the connection until the callback
// returns.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  Request& r = *t->request;
  const std::size_t n = size * count;
  std::optional<PluginCall> answer_send, answer_read;
  std::optional<std::expected<Json, std::string>> piece;
  {
    std::unique_lock lock(r.mutex);
    complete_head(r, t->curl, answer_send);
    // The limit is tested before the chunk is added, so one chunk can overshoot it: at 4,190,000
    // bytes a chunk of 16,384 is accepted, giving 4,206,384, and the next one waits until reads
    // bring the sum below 4,194,304.
    r.space.wait(lock, [&] { return r.cancelled || r.buffered < kBufferedLimit; });
    // A count other than n makes curl abort with a write error, which run_transfer then reports as
    // the cancel.
    if (r.cancelled) return 0;
    r.chunks.emplace_back(data, data + n);
    r.buffered += n;
    if (r.waiting_read) {
      piece = next_piece(r);
      answer_read = std::move(r.waiting_read);
      r.waiting_read.reset();
    }
  }
  if (answer_send) answer_send->resolve(head_json(r));
  if (answer_read && piece) answer_read->finish(*piece);
  return n;
}

// curl calls this also while no data arrives, so a cancel ends a slow connect or a silent server
// too. A nonzero result aborts the transfer.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->request->cancelled ? 1 : 0;
}

// curl_easy_perform blocks this thread and runs the callbacks on it. The fields set by fetch are
// read without the lock, as they are final once the thread starts.
void run_transfer(std::shared_ptr<Request> request) {
  CURL* curl = curl_easy_init();
  Transfer transfer{request, curl};
  char error_buffer[CURL_ERROR_SIZE] = {};
  curl_slist* headers = nullptr;
  // With an empty value the line must read "Name;", since curl takes "Name:" as an order to leave
  // the header out.
  for (const auto& [k, v] : request->headers)
    headers = curl_slist_append(headers, (v.empty() ? k + ";" : k + ": " + v).c_str());
  curl_easy_setopt(curl, CURLOPT_URL, request->url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request->method.c_str());
  // CUSTOMREQUEST changes just the word sent; without NOBODY curl would wait for a body that a
  // HEAD answer does not have.
  if (request->method == "HEAD") curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  if (!request->body.empty() || request->method == "POST" || request->method == "PUT" || request->method == "PATCH") {
    // curl does not copy these bytes, so the body must stay unchanged until the transfer ends. The
    // size is given because the data may contain zero bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request->body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request->body.size()));
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // With a limit of 0 a redirect is not followed and its 3xx answer becomes the response. Going
  // past a larger limit fails the transfer.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request->max_redirections > 0 ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, request->max_redirections);
  if (request->connect_timeout_ms > 0) curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, request->connect_timeout_ms);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  // curl leaves the progress callback uncalled unless this is 0.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  const CURLcode rc = curl_easy_perform(curl);

  std::optional<PluginCall> answer_send, answer_read;
  std::optional<std::expected<Json, std::string>> piece;
  std::string failure;
  {
    std::lock_guard lock(request->mutex);
    if (rc != CURLE_OK) {
      // A cancel surfaces as a curl error, so the flag decides the text. Otherwise curl's detailed
      // message is preferred to the general one for the code.
      failure = request->cancelled ? std::string("Request cancelled")
                                   : std::string(error_buffer[0] ? error_buffer : curl_easy_strerror(rc));
      request->error = failure;
    } else {
      // A response without body bytes, such as one to HEAD, did not pass through on_body, so its
      // send is still waiting.
      complete_head(*request, curl, answer_send);
    }
    request->finished = true;
    // The transfer failed before the head was known. If the head was out already, the failure
    // reaches the page through a read instead.
    if (rc != CURLE_OK && request->waiting_send) {
      answer_send = std::move(request->waiting_send);
      request->waiting_send.reset();
    }
    if (request->waiting_read) {
      // finished is set and a parked read implies no chunks, so this yields the end or the failure
      // and marks the request ended.
      piece = next_piece(*request);
      answer_read = std::move(request->waiting_read);
      request->waiting_read.reset();
    }
  }
  if (answer_send) {
    if (rc == CURLE_OK) answer_send->resolve(head_json(*request));
    else answer_send->reject(failure);
  }
  if (answer_read && piece) {
    drop_from_table(request);
    answer_read->finish(*piece);
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
}

// The HTTP token rule for methods and header names: at least one character, and no space, colon or
// line break, which would split the request's lines. "GET" passes, "GET /" does not.
bool is_token(std::string_view text) {
  if (text.empty()) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
  });
}

// A deny match in any scope wins, whatever the order: if the first scope allows the URL and the
// second denies it, the result is false. No scopes or no match also gives false.
bool scope_admits(const CallScopes& scopes, const std::string& url) {
  auto any = [&](const std::vector<ScopeValue>& entries) {
    return std::any_of(entries.begin(), entries.end(), [&](const ScopeValue& e) {
      return e.is_object() && e.contains("url") && e["url"].is_string() &&
             UrlPattern(e["url"].get<std::string>()).matches(url);
    });
  };
  bool allowed = false;
  for (const auto& scope : scopes.operation) {
    if (any(scope.deny)) return false;
    allowed = allowed || any(scope.allow);
  }
  return allowed;
}

// The URL as curl reads it, so that the scope sees what will be fetched.
std::optional<std::string> normalized_url(const std::string& url) {
  CURLU* parsed = curl_url();
  std::optional<std::string> out;
  // curl resolves dot segments here, so a path /a/../b is matched against the scope as /b. Flags
  // of 0 refuse text without a scheme.
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* text = nullptr;
    if (curl_url_get(parsed, CURLUPART_URL, &text, 0) == CURLUE_OK) out = text;
    curl_free(text);
  }
  curl_url_cleanup(parsed);
  return out;
}

class HttpService : public Service {
 public:
  // The transfer threads are detached and not joined. cancel tells them to stop, and each keeps
  // its request alive until it returns.
  ~HttpService() override {
    for (auto& [_, entry] : *requests_) cancel(*entry.request);
  }
  std::string_view name() const override { return "http"; }
  std::expected<void, std::string> init(AppHandle&) override {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return std::unexpected(std::string("curl_global_init failed"));
    return {};
  }

  bool call(PluginCall& call) override {
    const std::string& op = call.operation;
    if (op != "fetch" && op != "fetch_send" && op != "fetch_read_body" && op != "fetch_cancel") return false;
    auto args = call.args();
    if (!args) {
      call.reject(args.error());
      return true;
    }
    if (op == "fetch") {
      call.finish(fetch(call, *args));
      return true;
    }
    auto rid = id_arg(*args, op, "rid");
    if (!rid) {
      call.reject(rid.error());
      return true;
    }
    auto found = requests_->find(*rid);
    // Another window's rid gets the same error as an unknown one.
    if (found == requests_->end() || found->second.label != call.window_label) {
      call.reject(invalid_resource_id(*rid));
      return true;
    }
    // A copy, so that the request and its mutex outlive the erasing of the table entry below and
    // in read.
    std::shared_ptr<Request> request = found->second.request;
    if (op == "fetch_cancel") {
      cancel(*request);
      requests_->erase(found);
      call.resolve(nullptr);
    } else if (op == "fetch_send") {
      send(call, request);
    } else {
      read(call, request, found);
    }
    return true;
  }

  void window_destroyed(std::string_view label) override {
    for (auto it = requests_->begin(); it != requests_->end();) {
      if (it->second.label != label) {
        ++it;
        continue;
      }
      cancel(*it->second.request);
      it = requests_->erase(it);
    }
  }

 private:
  // Nothing goes over the network yet. The table is changed last, so a refused argument leaves no
  // entry behind.
  std::expected<Json, std::string> fetch(PluginCall& call, const Json& args) {
    if (!args.contains("clientConfig") || !args["clientConfig"].is_object())
      return std::unexpected(invalid_args(call.operation, "clientConfig", "expected an object"));
    const Json& config = args["clientConfig"];
    auto url = text_arg(config, call.operation, "url");
    if (!url) return std::unexpected(url.error());
    auto method = optional_text_arg(config, call.operation, "method");
    if (!method) return std::unexpected(method.error());
    auto data = optional_text_arg(config, call.operation, "data");
    if (!data) return std::unexpected(data.error());
    auto timeout = optional_number_arg(config, call.operation, "connectTimeout");
    if (!timeout) return std::unexpected(timeout.error());
    auto redirections = optional_number_arg(config, call.operation, "maxRedirections");
    if (!redirections) return std::unexpected(redirections.error());

    auto request = std::make_shared<Request>();
    auto normal = normalized_url(*url);
    if (!normal || !scope_admits(call.scopes, *normal))
      return std::unexpected("url not allowed on the configured scope: " + tavro::base::shown_text(*url));
    request->url = *normal;
    request->method = method->value_or("GET");
    if (!is_token(request->method)) return std::unexpected(invalid_args(call.operation, "method", "not a method name"));
    if (config.contains("headers") && !config["headers"].is_null()) {
      const Json& list = config["headers"];
      if (!list.is_array()) return std::unexpected(invalid_args(call.operation, "headers", "expected a list of pairs"));
      for (const auto& pair : list) {
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
          return std::unexpected(invalid_args(call.operation, "headers", "expected a list of pairs"));
        const auto& name = pair[0].get_ref<const std::string&>();
        const auto& value = pair[1].get_ref<const std::string&>();
        if (!is_token(name) || value.find_first_of("\r\n", 0) != std::string::npos || value.find('\0') != std::string::npos)
          return std::unexpected("invalid header: " + tavro::base::shown_text(name));
        request->headers.emplace_back(name, value);
      }
    }
    if (*data) {
      auto bytes = tavro::base::base64_decode(**data);
      if (!bytes) return std::unexpected(invalid_args(call.operation, "data", bytes.error()));
      request->body = std::move(*bytes);
    }
    if (*timeout && **timeout > 0) request->connect_timeout_ms = static_cast<long>(**timeout);
    // Held to the range 0 to 100: 150 becomes 100, -3 becomes 0, and an absent value keeps 20.
    if (*redirections) request->max_redirections = std::clamp(static_cast<long>(**redirections), 0L, 100L);
    request->rid = fresh_id();
    requests_->emplace(request->rid, Entry{call.window_label, request});
    return Json(request->rid);
  }

  void send(PluginCall& call, const std::shared_ptr<Request>& request) {
    {
      // The call must be parked before the thread starts, or the head could arrive with no send to
      // answer. started is not reset, so a rid can be sent once.
      std::lock_guard lock(request->mutex);
      if (request->started) return call.reject("request was already sent");
      request->started = true;
      request->waiting_send = call;
      request->main_thread = call.app->main_thread_handle();
      request->table = requests_;
    }
    // The thread owns the request; a cancel reaches it through the flag.
    std::thread([request] { run_transfer(request); }).detach();
  }

  void read(PluginCall& call, const std::shared_ptr<Request>& request, RequestTable::iterator entry) {
    std::optional<std::expected<Json, std::string>> piece;
    bool ended = false;
    {
      std::lock_guard lock(request->mutex);
      if (request->ended) {
        // Answered "done" (or failed) already, and the table's clean-up is
        // still on its way.
        requests_->erase(entry);
        return call.reject(invalid_resource_id(request->rid));
      }
      if (!request->head_done) return call.reject("the response has not arrived");
      if (request->waiting_read) return call.reject("a read of this body is already waiting");
      piece = next_piece(*request);
      // The transfer is still running with nothing buffered; on_body, run_transfer or cancel will
      // answer the parked call.
      if (!piece) request->waiting_read = call;
      ended = request->ended;
    }
    if (!piece) return;
    // The last piece (or the failure) ends the request.
    if (ended) requests_->erase(entry);
    call.finish(*piece);
  }

  // Sets the flag and takes the parked calls in one locked step, so the transfer thread cannot
  // answer them as well. The thread itself stops later, at a callback.
  static void cancel(Request& request) {
    std::optional<PluginCall> send, read;
    {
      std::lock_guard lock(request.mutex);
      request.cancelled = true;
      request.space.notify_all();
      send = std::move(request.waiting_send);
      read = std::move(request.waiting_read);
      request.waiting_send.reset();
      request.waiting_read.reset();
    }
    if (send) send->reject("Request cancelled");
    if (read) read->reject("Request cancelled");
  }

  // Zero is skipped and an id found in the table is drawn again, so a live rid is not handed out
  // twice.
  std::uint32_t fresh_id() {
    for (;;) {
      const auto id = static_cast<std::uint32_t>(random_());
      if (id != 0 && !requests_->contains(id)) return id;
    }
  }

  // Main thread only; the transfer threads hold it weakly, to have a spent
  // request dropped there.
  std::shared_ptr<RequestTable> requests_ = std::make_shared<RequestTable>();
  std::mt19937 random_{std::random_device{}()};
};

}  // namespace

std::unique_ptr<Service> make_http_service() { return std::make_unique<HttpService>(); }

}  // namespace shell
