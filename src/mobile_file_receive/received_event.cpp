/*
 * Builds the event's JSON text by feeding a writer one key and one value at a time. An optional
 * field writes something in both branches, because a key without a value would not be valid JSON.
 */
#include "mobile_file_receive/received_event.h"

#include "json/writer.h"

namespace tavro::mobile_file_receive {

std::string write_mobile_file_received_event(const MobileFileReceivedEvent& event) {
  json::Writer out;
  out.begin_object();
  out.key("createdAt");
  if (event.created_at) out.integer(*event.created_at);
  else out.null();
  // number() keeps the fraction of a whole value, so 3 seconds appear as 3.0.
  out.key("duration");
  if (event.duration) out.number(*event.duration);
  else out.null();
  out.key("fileName");
  out.string(event.file_name);
  out.key("receivedAt");
  out.integer(event.received_at);
  out.key("size");
  out.integer(event.size);
  out.key("title");
  if (event.title) out.string(*event.title);
  else out.null();
  out.key("url");
  out.string(event.url);
  out.end_object();
  return out.take();
}

}  // namespace tavro::mobile_file_receive
