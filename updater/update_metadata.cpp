/*
 * Writes the reply in one forward pass over a JSON writer, each key followed at once by its value,
 * so the order of the calls is the order of the keys.
 */
#include "updater/update_metadata.h"

#include "json/writer.h"

namespace tavro::updater {
namespace {

void optional_string(json::Writer& writer, const std::optional<std::string>& text) {
  if (text) {
    writer.string(*text);
  } else {
    // The key is already written by now, so a missing text still needs a value after it.
    writer.null();
  }
}

}  // namespace

std::string write_update_metadata(shell::ResourceId rid, const Update& update, const std::optional<std::string>& date) {
  json::Writer writer;
  writer.begin_object();
  writer.key("rid");
  writer.integer(rid);
  writer.key("currentVersion");
  writer.string(update.current_version);
  writer.key("version");
  writer.string(update.version);
  writer.key("date");
  // The text comes from the parameter; update.date is not read here.
  optional_string(writer, date);
  writer.key("body");
  optional_string(writer, update.body);
  writer.key("rawJson");
  writer.value(update.raw_json);
  writer.end_object();
  return writer.take();
}

}  // namespace tavro::updater
