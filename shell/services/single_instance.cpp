/*
 * Claims the user's single instance before the display is opened. If the claim yields a listener,
 * this process keeps it and passes later launches to the callback on the main thread. If it yields
 * none, the arguments have gone to the running instance and the process ends. A claim that fails
 * outright is returned as an error.
 */
#include "shell/services/single_instance.h"

#include <unistd.h>

#include <cstdio>

#include "shell/app_handle.h"
#include "shell/log.h"

namespace shell::services {
namespace {
constexpr std::string_view kTarget = "karvo::single_instance";
}

SingleInstanceService::SingleInstanceService(Callback on_second_instance, MakeClaim make_claim,
                                             tavro::platform::Handover mine, EndProcess end_process)
    : on_second_instance_(std::move(on_second_instance)),
      make_claim_(std::move(make_claim)),
      mine_(std::move(mine)),
      end_process_(std::move(end_process)) {}

void SingleInstanceService::end_process(int code) {
  // _exit runs no exit handlers and flushes no stdio buffers, so whatever should survive is
  // written out first.
  log::flush();
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(code);
}

std::expected<void, std::string> SingleInstanceService::start_before_display(AppHandle& app) {
  // The hand-overs arrive on the listener's thread, which may outlive the
  // shell: it owns the way to the main thread and the callback.
  auto main_thread = app.main_thread_handle();
  // Shared, so that the listener and each posted task can keep the callback alive without reaching
  // back into this service.
  auto callback = std::make_shared<Callback>(on_second_instance_);
  auto claimed = make_claim_(app.context())(mine_, [main_thread, callback](std::expected<tavro::platform::Handover, std::string> got) {
    if (!got) {
      LOG_WARN(kTarget, "refused a second launch: {}", got.error());
      return;
    }
    // The listener's thread only queues the work; args and cwd are moved along with the task.
    auto posted = main_thread->post([callback, handover = std::move(*got)](AppHandle& app) mutable {
      (*callback)(app, std::move(handover.args), std::move(handover.cwd));
    });
    if (!posted) LOG_WARN(kTarget, "a second launch arrived after the event loop ended: {}", posted.error());
  });
  if (!claimed) return std::unexpected(claimed.error());
  if (!claimed->listener) {
    LOG_INFO(kTarget, "another instance runs: handed the arguments over");
    end_process_(0);
    // Reached only when the injected end_process_ returns, as a test's does.
    return {};
  }
  listener_ = std::move(claimed->listener);
  return {};
}

}  // namespace shell::services
