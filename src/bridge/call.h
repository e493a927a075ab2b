// One command call as its handler works with it: the application handle, the
// call's arguments obtained one key at a time, and the one reply.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

#include "bridge/arguments.h"
#include "shell/app_handle.h"
#include "shell/invocation.h"

namespace tavro::bridge {

// The one reply of a call whose command ends after its handler has returned
// (see Call::reply_later). May be used from any thread. Only the first
// answer counts, whether it comes through the call or through this; when
// neither answers, the page's call is rejected once both are gone.
class LaterReply {
 public:
  // A JSON text as the value, or an error text as a JSON string that rejects
  // the page's call.
  void resolve(std::string json_text) const;
  void reject(std::string_view error_text) const;

 private:
  friend class Call;
  explicit LaterReply(shell::ResponderPtr responder) : responder_(std::move(responder)) {}
  shell::ResponderPtr responder_;
};

class Call {
 public:
  Call(shell::AppHandle& app, shell::Invocation invocation);
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  // The handle of the running application; obtaining it cannot fail.
  shell::AppHandle& app() const { return app_; }
  const std::string& command() const { return invocation_.command; }
  // The calling web view's window label, as the shell knows it.
  const std::string& window_label() const { return invocation_.window_label; }
  // The calling web view's resource table; never null.
  const std::shared_ptr<shell::ResourceTable>& resources() const { return invocation_.resources; }

  // Each argument step gives its value or the argument error text
  // "invalid args `<key>` for command `<command>`: <reason>", which the
  // handler sends as the reply and stops. Nothing is converted: a text
  // argument takes a JSON string only, a flag a JSON boolean only.
  template <class T>
  std::expected<T, std::string> value(std::string_view key) {
    return decode_argument<T>(item(key));
  }

  // A text argument that may be left out: a missing key or null gives none.
  std::expected<std::optional<std::string>, std::string> optional_text(std::string_view key);

  // An input record read from the member under `key` by `read`, a value
  // reader (const json::Value& -> std::expected<Record, reason>).
  template <class Read>
  auto input(std::string_view key, Read&& read) {
    return decode_argument_with(item(key), std::forward<Read>(read));
  }

  // The managed state object of type T. `key` only names the argument in
  // the error text; a lock-guarded object is found, not locked.
  template <class T>
  std::expected<std::reference_wrapper<T>, std::string> state(std::string_view key) {
    if (auto found = app_.state().try_get<T>()) return std::ref(*found);
    return std::unexpected(state_not_managed(key, typeid(T).name()));
  }

  // The same object as a shared handle, for work that outlives the handler.
  template <class T>
  std::expected<std::shared_ptr<T>, std::string> shared_state(std::string_view key) {
    if (auto found = app_.state().try_get<T>()) return found;
    return std::unexpected(state_not_managed(key, typeid(T).name()));
  }

  // Sends the one reply of the call: a JSON text as the value, or an error
  // text as a JSON string that rejects the page's call. Only the first of
  // these calls counts.
  void resolve(std::string json_text);
  void reject(std::string_view error_text);
  // Replies null on success, else rejects with the error text.
  void finish(const std::expected<void, std::string>& result);

  // The call's reply, to be sent later by work that goes on after the
  // handler has returned, so that the handler does not wait for it.
  LaterReply reply_later() const { return LaterReply(invocation_.responder); }

 private:
  ArgumentItem item(std::string_view key);
  std::string state_not_managed(std::string_view key, std::string_view type) const;

  shell::AppHandle& app_;
  shell::Invocation invocation_;
  // The argument object, parsed the first time an argument is looked at.
  std::optional<CallPayload> payload_;
};

}  // namespace tavro::bridge
