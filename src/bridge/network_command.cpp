// "check_network_connectivity": an async task with no blocking work; its
// waits are the probes' network waits, which happen on the check's own
// thread, so the pool thread is free as soon as the check has started.
#include <exception>
#include <string>
#include <utility>

#include "bridge/async_task.h"
#include "bridge/commands.h"
#include "network/check_network_connectivity.h"
#include "records/replies.h"
#include "records/service_inputs.h"

namespace tavro::bridge {

void check_network_connectivity(Call& call) {
  auto input = call.input("input", records::read_network_connectivity_input);
  if (!input) return call.reject(input.error());
  network::start_network_connectivity_check(
      std::move(*input), [reply = call.reply_later(), command = call.command()](network::ConnectivityCheckEnd end) {
        run_async_command_part(command, [&] {
          if (!end) std::rethrow_exception(end.error());
          reply.resolve(records::write_network_connectivity_result(std::move(*end)));
        });
      });
}

}  // namespace tavro::bridge
