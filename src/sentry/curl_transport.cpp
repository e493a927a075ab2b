// The transport over libcurl: one easy handle (so the connection is kept
// between bodies) driven by a multi handle, whose wait a shutdown can cut
// short with curl_multi_wakeup.
#include <curl/curl.h>
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "sentry/protocol.h"
#include "sentry/transport.h"

namespace tavro::sentry {
namespace {

// The static makes the global setup run once, even when several threads get here together; a
// failure is remembered and not tried again.
bool curl_ready() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

constexpr long kConnectTimeoutMs = 10'000;
constexpr long kRequestTimeoutMs = 30'000;
constexpr int kPollMs = 1000;

// Returning less than size * count would make libcurl fail the transfer, and without a write
// function it would print the answer to stdout.
std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// Callers queue bodies under mutex_, and one worker thread posts them in order. While the worker
// runs, the curl handles are its alone, except for curl_multi_wakeup, which libcurl allows from
// other threads.
class CurlTransport final : public Transport {
 public:
  explicit CurlTransport(Dsn dsn)
      : url_(dsn.envelope_url()),
        auth_("X-Sentry-Auth: " + dsn.auth_header(std::string(kSdkName) + "/" + std::string(kSdkVersion))) {
    ready_ = curl_ready();
    if (ready_) {
      multi_ = curl_multi_init();
      easy_ = curl_easy_init();
      ready_ = multi_ != nullptr && easy_ != nullptr;
    }
    headers_ = curl_slist_append(headers_, "Content-Type: application/x-sentry-envelope");
    headers_ = curl_slist_append(headers_, auth_.c_str());
    // No "Expect: 100-continue" round trip before a larger body.
    headers_ = curl_slist_append(headers_, "Expect:");
    // Started last, because run() uses the members set above. If curl could not be set up the
    // worker still runs, and each body it takes completes with false.
    thread_ = std::thread([this] { run(); });
  }

  ~CurlTransport() override {
    shutdown(std::chrono::milliseconds(0));
    // Only after shutdown has joined the worker may the handles go. The header list goes last,
    // since libcurl keeps a pointer to it and makes no copy.
    if (easy_ != nullptr) curl_easy_cleanup(easy_);
    if (multi_ != nullptr) curl_multi_cleanup(multi_);
    curl_slist_free_all(headers_);
  }

  void send(std::string body, SendDone done) override {
    {
      std::lock_guard lock(mutex_);
      if (!stopping_ && queue_.size() < kTransportQueueLimit) {
        queue_.push_back(Job{std::move(body), std::move(done)});
        wake_.notify_one();
        return;
      }
    }
    // Reached when stopping or when the queue is full. done then runs on the caller's thread,
    // outside the lock, so it may call send again.
    if (done) done(false);
  }

  bool flush(std::chrono::milliseconds timeout) override {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, timeout, [&] { return queue_.empty() && !in_flight_; });
  }

  bool shutdown(std::chrono::milliseconds timeout) override {
    const bool flushed = flush(timeout);
    // Order matters: refuse new bodies, take the waiting ones, cut short the running post, join,
    // then report the dropped ones. It must not run on the worker, which cannot join itself.
    std::call_once(stopped_, [&] {
      std::deque<Job> dropped;
      {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(queue_);
        wake_.notify_all();
      }
      abandon_.store(true);
      // A wakeup sent between two polls makes the next poll return at once, so it is not lost.
      if (multi_ != nullptr) curl_multi_wakeup(multi_);
      if (thread_.joinable()) thread_.join();
      for (auto& job : dropped)
        if (job.done) job.done(false);
    });
    return flushed;
  }

 private:
  struct Job {
    std::string body;
    SendDone done;
  };

  void run() {
    pthread_setname_np(pthread_self(), "sentry-send");
    while (true) {
      Job job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        job = std::move(queue_.front());
        queue_.pop_front();
        // Set under the same lock as the pop, so flush cannot see an empty queue while a body is
        // still in hand.
        in_flight_ = true;
      }
      const bool delivered = post(job.body);
      // Before the body counts as gone, so a flush that returns true has
      // seen every completion.
      if (job.done) job.done(delivered);
      {
        std::lock_guard lock(mutex_);
        in_flight_ = false;
      }
      idle_.notify_all();
    }
  }

  bool post(const std::string& body) {
    if (!ready_) return false;
    CURLcode set = CURLE_OK;
    auto apply = [&set](CURLcode result) {
      if (set == CURLE_OK) set = result;
    };
    apply(curl_easy_setopt(easy_, CURLOPT_URL, url_.c_str()));
    apply(curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https"));
    apply(curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "https"));
    apply(curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_));
    apply(curl_easy_setopt(easy_, CURLOPT_POST, 1L));
    // libcurl does not copy the body, so it must live until the transfer ends; run() holds it in
    // its job. The explicit size lets it contain zero bytes.
    apply(curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, body.data()));
    apply(curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size())));
    apply(curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs));
    apply(curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, kRequestTimeoutMs));
    apply(curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L));
    apply(curl_easy_setopt(easy_, CURLOPT_QUICK_EXIT, 1L));
    apply(curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &discard));
    if (set != CURLE_OK) return false;
    if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) return false;
    bool finished = false;
    CURLcode result = CURLE_OK;
    while (!finished && !abandon_.load()) {
      int running = 0;
      if (curl_multi_perform(multi_, &running) != CURLM_OK) break;
      int queued = 0;
      while (const CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        finished = true;
        result = message->data.result;
      }
      if (finished || running == 0) break;
      // Returns early on socket activity or a wakeup; kPollMs is only the longest wait.
      curl_multi_poll(multi_, nullptr, 0, kPollMs, nullptr);
    }
    long status = 0;
    if (finished && result == CURLE_OK) curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    // Removed after success, failure or abandonment alike, so that the next body can add the same
    // handle again.
    curl_multi_remove_handle(multi_, easy_);
    // Redirects are not followed, so a 302 counts as not delivered, just like a 500.
    return finished && result == CURLE_OK && status >= 200 && status < 300;
  }

  const std::string url_;
  const std::string auth_;
  bool ready_ = false;
  CURLM* multi_ = nullptr;
  CURL* easy_ = nullptr;
  curl_slist* headers_ = nullptr;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Job> queue_;
  bool in_flight_ = false;
  bool stopping_ = false;
  // Atomic because post() reads it without holding mutex_.
  std::atomic<bool> abandon_{false};
  std::once_flag stopped_;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<Transport> make_curl_transport(Dsn dsn) { return std::make_unique<CurlTransport>(std::move(dsn)); }

}  // namespace tavro::sentry
