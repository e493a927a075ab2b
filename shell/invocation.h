// One command call from a page: what the transport hands to the command
// handler, and the way back.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace shell {

// A command's answer. `json` is a JSON text: the reply value when ok, and the
// error value (normally a JSON string holding one line of text) when not. A
// page's promise resolves with the first and rejects with the second.
struct Reply {
  bool ok = true;
  std::string json = "null";

  static Reply value(std::string json_text) { return Reply{true, std::move(json_text)}; }
  // An error reply holding `text` as a JSON string.
  static Reply error(std::string_view text);
};

// The way back to the calling page. respond() may be called from any thread,
// exactly once; later calls are ignored. A responder dropped without an answer
// rejects the call with "command dropped without a reply", so a page never
// waits forever.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void respond(Reply reply) = 0;
};
using ResponderPtr = std::shared_ptr<Responder>;

// The argument payload: the JSON text of the argument object, or raw bytes
// when the page sent an ArrayBuffer or typed array.
using Payload = std::variant<std::string, std::vector<std::uint8_t>>;

class ResourceTable;

struct Invocation {
  std::string command;
  Payload payload = std::string("{}");
  // The calling web view's window label, as the shell knows it; never taken
  // from the page.
  std::string window_label;
  ResponderPtr responder;
  // The calling web view's resource table (shell/resource_table.h), set by
  // the shell when it hands the call over.
  std::shared_ptr<ResourceTable> resources = {};
};

// Returns true when `invocation.command` is one of the program's commands (it
// then answers through the responder, at once or later), false otherwise (the
// shell answers "Command <name> not found").
class AppHandle;
using CommandHandler = std::function<bool(AppHandle&, Invocation&)>;

}  // namespace shell
