/*
 * Turns a page call's payload into an argument object, reads typed values out of it and sends the
 * answer back through the responder. A service calls args() first and hands the object to the
 * readers, which give either a value or an error text fit for reject or finish. The readers share
 * one lookup, so a null argument counts as missing for all of them. Values leave as JSON text, and
 * finish picks between the two kinds of answer.
 */
#include "shell/plugin_call.h"

#include "shell/app_handle.h"

#include <cmath>
#include <fmt/format.h>

#include "json/text_reader.h"

namespace shell {
namespace {

// Taken from the reader's own constant, so that the two limits cannot drift apart.
constexpr std::size_t kDeepestArguments = tavro::json::TextReader::default_depth_limit;

}  // namespace

// The channel holds a plain pointer, so the AppHandle must outlive it and its copies.
void Channel::send(std::string json_text) const { app_->send_to_channel(label_, id_, std::move(json_text)); }

// Writes compact text with non-ASCII characters unescaped. The default error handler would throw
// on invalid UTF-8; this one writes a replacement character.
std::string json_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The parameters come in another order than the text shows them: ("read_file", "path", "expected a
// string") gives "invalid args `path` for command `read_file`: expected a string".
std::string invalid_args(std::string_view operation, std::string_view key, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, operation, reason);
}

// The depth is measured on the raw text, before parsing, so a value nested too deeply is never
// built.
std::expected<Json, std::string> PluginCall::args() const {
  const auto* text = std::get_if<std::string>(&payload);
  if (!text) return std::unexpected(fmt::format("command `{}` takes a JSON object, not bytes", operation));
  // Copying, comparing and writing a value recurse through its levels: a
  // page's text nested many thousands deep would end the program.
  if (tavro::json::nesting_depth(*text) > kDeepestArguments)
    return std::unexpected(
        fmt::format("command `{}` takes arguments nested at most {} levels deep", operation, kDeepestArguments));
  // With exceptions off, a syntax error gives a discarded value, which the next line must test
  // for.
  Json parsed = Json::parse(*text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object())
    return std::unexpected(fmt::format("command `{}` takes a JSON object of arguments", operation));
  return parsed;
}

void PluginCall::resolve(const Json& value) const {
  if (responder) responder->respond(Reply::value(json_text(value)));
}

// The text is neither parsed nor checked here; the caller must pass valid JSON.
void PluginCall::resolve_json_text(std::string json_text) const {
  if (responder) responder->respond(Reply::value(std::move(json_text)));
}

// Takes plain text: Reply::error does the JSON quoting, so text quoted beforehand would be quoted
// twice.
void PluginCall::reject(std::string_view text) const {
  if (responder) responder->respond(Reply::error(text));
}

void PluginCall::finish(const std::expected<Json, std::string>& result) const {
  if (result) resolve(*result);
  else reject(result.error());
}

namespace {

// Gives a pointer into `args`, valid only while that object lives unchanged. {"path":null} and {}
// both give null.
const Json* find(const Json& args, std::string_view key) {
  auto it = args.find(std::string(key));
  if (it == args.end() || it->is_null()) return nullptr;
  return &*it;
}

std::string missing(std::string_view key) { return fmt::format("command is missing required key {}", key); }

}  // namespace

std::expected<std::string, std::string> text_arg(const Json& args, std::string_view operation, std::string_view key) {
  const Json* v = find(args, key);
  if (!v) return std::unexpected(invalid_args(operation, key, missing(key)));
  if (!v->is_string()) return std::unexpected(invalid_args(operation, key, "expected a string"));
  return v->get<std::string>();
}

// Has three outcomes: an error for a wrong type, success holding an empty optional for a missing
// key, and success holding the text. Callers have to look at both layers.
std::expected<std::optional<std::string>, std::string> optional_text_arg(const Json& args, std::string_view operation,
                                                                         std::string_view key) {
  const Json* v = find(args, key);
  if (!v) return std::optional<std::string>{};
  if (!v->is_string()) return std::unexpected(invalid_args(operation, key, "expected a string"));
  return std::optional<std::string>(v->get<std::string>());
}

std::expected<std::optional<bool>, std::string> optional_flag_arg(const Json& args, std::string_view operation,
                                                                  std::string_view key) {
  const Json* v = find(args, key);
  if (!v) return std::optional<bool>{};
  if (!v->is_boolean()) return std::unexpected(invalid_args(operation, key, "expected a boolean"));
  return std::optional<bool>(v->get<bool>());
}

std::expected<std::optional<double>, std::string> optional_number_arg(const Json& args, std::string_view operation,
                                                                      std::string_view key) {
  const Json* v = find(args, key);
  if (!v) return std::optional<double>{};
  // Integers pass too and are converted to double, so one beyond 2^53 may be rounded.
  if (!v->is_number() || !std::isfinite(v->get<double>()))
    return std::unexpected(invalid_args(operation, key, "expected a number"));
  return std::optional<double>(v->get<double>());
}

std::expected<std::uint32_t, std::string> id_arg(const Json& args, std::string_view operation, std::string_view key) {
  const Json* v = find(args, key);
  if (!v) return std::unexpected(invalid_args(operation, key, missing(key)));
  // The range is checked at 64 bits, before narrowing: 4294967295 passes, while 4294967296 would
  // otherwise be cast to 0. The parser stores -1 as signed and 7.0 as floating point, so both are
  // refused.
  if (!v->is_number_unsigned() || v->get<std::uint64_t>() > UINT32_MAX)
    return std::unexpected(invalid_args(operation, key, "expected a resource id"));
  return static_cast<std::uint32_t>(v->get<std::uint64_t>());
}

}  // namespace shell
