#include "sentry/envelope.h"

#include "json/writer.h"

namespace tavro::sentry {

std::string Envelope::serialize(std::string_view dsn, std::uint64_t sent_at_millis) const {
  json::Writer header;
  header.begin_object();
  if (event_id) {
    header.key("event_id");
    header.string(event_id->simple());
  }
  header.key("dsn");
  header.string(dsn);
  header.key("sent_at");
  header.string(rfc3339_millis(sent_at_millis));
  header.end_object();
  std::string body = header.take();
  body += '\n';
  for (const auto& item : items) {
    json::Writer item_header;
    item_header.begin_object();
    item_header.key("type");
    item_header.string(item.type);
    item_header.key("length");
    item_header.integer(item.payload.size());
    item_header.end_object();
    body += item_header.text();
    body += '\n';
    body += item.payload;
    body += '\n';
  }
  return body;
}

}  // namespace tavro::sentry
