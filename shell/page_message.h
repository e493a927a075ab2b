// One command message from a page's bridge script (shell/gtk/ipc_script.cpp)
// as the shell receives it: a single JSON text, laid out so that the shell
// finds its parts without parsing the arguments (the command parses those,
// once, when it reads them):
//   {"k":"<key>","c":<name>,"a":<arguments>}   arguments as a JSON text
//   {"k":"<key>","c":<name>,"b":"<base64>"}    raw bytes, as base64
// <name> is the command's name as a JSON string. A name that is not a text
// goes as "x":<a JSON string of its JSON form> in place of "c", so that no
// such value can become the name of a command.
//
// Guaranteed: read_page_message accepts that layout only (members in that
// order, no white space between them); `body` is the arguments' text byte
// for byte, so that a reason's line and column count in it. A name whose
// JSON string does not decode to a well-formed text (a lone surrogate
// escape) gives no `name`, and `shown` is its JSON string as sent.
// Not guaranteed: that `body` is JSON; the command finds that out.
// Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shell {

struct PageMessage {
  // The key as sent: a view into the message text.
  std::string_view key;
  // The command's name, when the page gave a well-formed text.
  std::optional<std::string> name;
  // The name as an answer shows it: the text, or else its JSON form.
  std::string shown;
  // Whether `body` is base64 bytes rather than the arguments' JSON text.
  bool bytes = false;
  // A view into the message text.
  std::string_view body;
};

// The parts of `text`, or none when it is not laid out as above.
std::optional<PageMessage> read_page_message(std::string_view text);

}  // namespace shell
