// Feeds arbitrary datagrams to the mDNS query reader and stops at the first
// broken promise:
// - it never reads outside the datagram (the sanitizers watch) and never
//   hangs on pointer loops;
// - a match needs a whole header with the response bit clear, carries the
//   datagram's ID, and is the same on a second read;
// - the names it compares against do not change what a datagram that asks
//   for none of them gives: a datagram is read the same for any letter case
//   of the names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "mobile_file_receive/mdns_message.h"
#include "mobile_file_receive/mdns_names.h"

namespace {

using namespace tavro::mobile_file_receive;

[[noreturn]] void broken() { std::abort(); }

const MdnsNames names = mdns_names_for("DESKTOP-AB12CD");
const MdnsNames upper = [] {
  MdnsNames n = names;
  for (auto* s : {&n.service_type_name, &n.instance_name, &n.host_name})
    for (char& c : *s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return n;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> datagram(data, size);
  const auto match = mdns_query_answer(datagram, names.service_type_name, names.instance_name, names.host_name);
  if (match) {
    if (size < 12 || (data[2] & 0x80) != 0) broken();
    if (match->transaction_id != static_cast<std::uint16_t>(data[0] << 8 | data[1])) broken();
  }
  if (mdns_query_answer(datagram, names.service_type_name, names.instance_name, names.host_name) != match) broken();
  if (mdns_query_answer(datagram, upper.service_type_name, upper.instance_name, upper.host_name) != match) broken();
  return 0;
}
