/*
 * Forwards to tavro::unix_millis_at; without the qualifier the function would call itself.
 */
#include "network/unix_millis.h"

#include "lib/clock.h"

namespace tavro::network {

UnixMillis unix_millis_at(std::chrono::system_clock::time_point at) {
  return static_cast<UnixMillis>(tavro::unix_millis_at(at));
}

}  // namespace tavro::network
