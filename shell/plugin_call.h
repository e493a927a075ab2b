// PluginCall: one page call of a service operation ("plugin:fs|read_file")
// after the permission check, as the service receives it: the calling
// window's label as the shell knows it, the arguments, the scopes the check
// kept, and the way back.
//
// Guaranteed: exactly one of resolve/reject/finish reaches the page (later
// ones are ignored; a call dropped without an answer is rejected by its
// responder). Replies are JSON; text that is not UTF-8 is replaced, never
// thrown on.
// Thread rule: the service receives the call on the main thread; it may move
// it to any thread and answer there.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "shell/acl.h"
#include "shell/invocation.h"

namespace shell {

class AppHandle;
using Json = nlohmann::ordered_json;

class ResourceTable;

// A page channel that a command's argument named: the calling window's
// channel with that id.
class Channel {
 public:
  Channel(AppHandle& app, std::string label, std::uint32_t id) : app_(&app), label_(std::move(label)), id_(id) {}
  // Posts one message (a JSON text) to the page; see AppHandle::send_to_channel.
  void send(std::string json_text) const;
  std::uint32_t id() const { return id_; }

 private:
  AppHandle* app_;
  std::string label_;
  std::uint32_t id_;
};

struct PluginCall {
  AppHandle* app = nullptr;
  std::string command;    // "plugin:fs|read_file"
  std::string operation;  // "read_file"
  std::string window_label;
  Payload payload;
  CallScopes scopes;
  ResponderPtr responder;
  // The calling web view's resource table.
  std::shared_ptr<ResourceTable> resources;

  // The channel a page passed under `id` (the number the page's bridge gave it).
  Channel channel(std::uint32_t id) const { return Channel(*app, window_label, id); }

  // The argument object: the payload's JSON text read. Fails, with the text
  // the page gets, for bytes, for a text that is no JSON object and for one
  // nested deeper than the command records may be (the JSON reader's depth
  // limit).
  std::expected<Json, std::string> args() const;

  void resolve(const Json& value) const;
  // The answer as a JSON text the service built itself (a large one, made
  // once at its size), sent as it is.
  void resolve_json_text(std::string json_text) const;
  void reject(std::string_view text) const;
  void finish(const std::expected<Json, std::string>& result) const;
};

// "invalid args `<key>` for command `<operation>`: <reason>"
std::string invalid_args(std::string_view operation, std::string_view key, std::string_view reason);

// Argument readers over the argument object: the text, number, flag or
// object under `key`, failing with invalid_args. The optional forms answer
// nothing for a missing key or null.
std::expected<std::string, std::string> text_arg(const Json& args, std::string_view operation, std::string_view key);
std::expected<std::optional<std::string>, std::string> optional_text_arg(const Json& args, std::string_view operation,
                                                                         std::string_view key);
std::expected<std::optional<bool>, std::string> optional_flag_arg(const Json& args, std::string_view operation,
                                                                  std::string_view key);
std::expected<std::optional<double>, std::string> optional_number_arg(const Json& args, std::string_view operation,
                                                                      std::string_view key);
std::expected<std::uint32_t, std::string> id_arg(const Json& args, std::string_view operation, std::string_view key);

// The JSON text of a reply value (invalid UTF-8 replaced).
std::string json_text(const Json& value);

}  // namespace shell
