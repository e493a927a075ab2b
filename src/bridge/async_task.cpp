#include "bridge/async_task.h"

#include <exception>
#include <optional>

#include "bridge/call.h"
#include "shell/log.h"

namespace tavro::bridge {
namespace {

constexpr std::string_view log_target = "tavrodesktop_lib::bridge";

}  // namespace

void run_async_command(shell::AppHandle& app, CommandHandler handler, shell::Invocation invocation) {
  const std::string command = invocation.command;
  // The call outlives the catch: the log line is written before a dropped
  // call's responder rejects it.
  std::optional<Call> call;
  try {
    call.emplace(app, std::move(invocation));
    handler(*call);
  } catch (const std::exception& e) {
    LOG_ERROR(log_target, "command {} ended abnormally: {}", command, e.what());
  } catch (...) {
    LOG_ERROR(log_target, "command {} ended abnormally", command);
  }
}

}  // namespace tavro::bridge
