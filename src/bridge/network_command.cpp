// "check_network_connectivity": an async task with no blocking work; its
// waits are the probes' network waits.
#include "bridge/commands.h"
#include "network/check_network_connectivity.h"
#include "records/replies.h"
#include "records/service_inputs.h"

namespace tavro::bridge {

void check_network_connectivity(Call& call) {
  auto input = call.input("input", records::read_network_connectivity_input);
  if (!input) return call.reject(input.error());
  call.resolve(records::write_network_connectivity_result(network::check_network_connectivity(*input)));
}

}  // namespace tavro::bridge
