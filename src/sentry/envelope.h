// The envelope: the one body of a request to the endpoint, a header line
// followed by items, each an item header line with the payload's length and
// the payload on its own line.
//
// Guaranteed: every line is one compact JSON object; a payload's "length"
// is its exact byte count. Pure functions, any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sentry/protocol.h"

namespace tavro::sentry {

struct EnvelopeItem {
  std::string type;  // "event", "session"
  std::string payload;
};

struct Envelope {
  std::optional<Uuid> event_id;
  std::vector<EnvelopeItem> items;

  bool empty() const { return items.empty(); }
  // The request body; `sent_at_millis` is the time it is handed over.
  std::string serialize(std::string_view dsn, std::uint64_t sent_at_millis) const;
};

}  // namespace tavro::sentry
