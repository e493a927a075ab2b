/*
 * Runs each HTTP probe's blocking request on its own thread and reports the end through the probe
 * set's loop. The launch builds the client first; if that fails, it finishes the task at once and
 * starts no thread. Otherwise the thread waits in the request, turns its result into a task end
 * and posts it, so that `finish` runs on the thread that drives the loop. Destroying the probe
 * interrupts the request and joins the thread.
 */
#include "network/http_probe.h"

#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>

#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "network/curl_get_request.h"

namespace tavro::network {
namespace {

class HttpProbe final : public RunningProbe {
 public:
  HttpProbe(asio::io_context& context, ProbeFinish finish, std::string label,
            std::unique_ptr<CurlGetRequest> request)
      : request_(std::move(request)) {
    // The tracked executor keeps the set's loop waiting for this probe until
    // its thread has handed over the end.
    auto loop = asio::prefer(context.get_executor(), asio::execution::outstanding_work.tracked);
    // Started in the constructor body, when `request_` is already set, since the thread uses it at
    // once. The posted handler owns `finish` and the end, so it can still run after the probe is
    // gone.
    thread_ = std::thread([this, loop = std::move(loop), finish = std::move(finish),
                           label = std::move(label)]() mutable {
      // Once interrupted the probe is being discarded and nobody reads its end.
      if (auto end = run(label)) {
        asio::post(loop, [finish = std::move(finish), end = std::move(*end)]() mutable {
          finish(std::move(end));
        });
      }
    });
  }

  ~HttpProbe() override {
    // Interrupting must come before the join, which would otherwise last until the server answers
    // or the request times out.
    request_->interrupt();
    thread_.join();
  }

 private:
  // The probe's end; none when it was interrupted.
  std::optional<ProbeTaskEnd> run(const std::string& label) {
    // An exception that left the thread's function would terminate the process, so it becomes an
    // abnormal task end instead.
    try {
      const auto result = request_->run();
      switch (result.ending) {
        case CurlGetRequest::Ending::answered:
          return ConnectivityProbeOutcome{label, std::nullopt};
        case CurlGetRequest::Ending::failed:
          return ConnectivityProbeOutcome{label, result.error};
        case CurlGetRequest::Ending::interrupted:
          break;
      }
      return std::nullopt;
    } catch (...) {
      return std::unexpected(describe_task_failure(std::current_exception()));
    }
  }

  std::unique_ptr<CurlGetRequest> request_;
  std::thread thread_;
};

}  // namespace

void connectivity_probe_http(ProbeSet& set, std::string url, std::string label,
                             std::chrono::milliseconds timeout) {
  // Capturing by reference works because `start` calls the launch before it returns.
  set.start([&](asio::io_context& context, ProbeFinish finish) -> std::unique_ptr<RunningProbe> {
    auto request = CurlGetRequest::create(url, timeout);
    if (!request) {
      finish(ConnectivityProbeOutcome{std::move(label), std::move(request.error())});
      // The task has already ended, so there is no probe for the set to keep.
      return nullptr;
    }
    return std::make_unique<HttpProbe>(context, std::move(finish), std::move(label),
                                       std::move(*request));
  });
}

}  // namespace tavro::network
