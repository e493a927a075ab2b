#include "bridge/async_task.h"

#include <exception>

#include "bridge/call.h"
#include "shell/log.h"

namespace tavro::bridge {
namespace {

constexpr std::string_view log_target = "tavrodesktop_lib::bridge";

}  // namespace

void run_async_command_part(std::string_view command, const std::function<void()>& work) noexcept {
  try {
    work();
  } catch (const std::exception& e) {
    LOG_ERROR(log_target, "command {} ended abnormally: {}", command, e.what());
  } catch (...) {
    LOG_ERROR(log_target, "command {} ended abnormally", command);
  }
}

void run_async_command(shell::AppHandle& app, CommandHandler handler, shell::Invocation invocation) {
  const std::string command = invocation.command;
  // Kept until a failure has been logged: a call dropped by a throwing handler
  // is answered only after its log line, so the line is there when the page
  // (or a test) learns of the failure.
  const shell::ResponderPtr responder = invocation.responder;
  run_async_command_part(command, [&] {
    Call call(app, std::move(invocation));
    handler(call);
  });
}

}  // namespace tavro::bridge
