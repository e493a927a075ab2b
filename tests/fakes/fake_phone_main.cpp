// The fake phone as a program, for the real-program tests: run inside the
// phone's namespace (nsenter -n), it sends one file to the desktop and
// prints the ready reply.
//   fake_phone <desktop address> <file name> <transfer id> <content file>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/fakes/fake_phone.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: fake_phone <desktop address> <file name> <transfer id> <content file>\n");
    return 2;
  }
  std::ifstream in(argv[4], std::ios::binary);
  const std::vector<std::uint8_t> body{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  tavro::fakes::FakePhone phone(argv[1], std::nullopt);
  auto connection = phone.connect();
  if (!connection) {
    std::fprintf(stderr, "connect failed: %s\n", connection.error().c_str());
    return 1;
  }
  auto reply = connection->transfer(tavro::fakes::transfer_header_json(argv[2], body.size(), argv[3]), body);
  if (!reply) {
    std::fprintf(stderr, "no ready reply\n");
    return 1;
  }
  std::printf("%s\n", reply->c_str());
  // The desktop stores the file once the last byte is in; closing at once
  // would only race it, so wait for it to hang up on our close.
  connection->close();
  return 0;
}
