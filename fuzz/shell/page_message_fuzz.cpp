// Feeds arbitrary bytes to the reader of the pages' command messages
// (shell/page_message.h), as a whole message and as the parts of one, and
// stops at the first broken promise:
// - an accepted message's key and body are views into the text, the key
//   holds no quote, and a name, when there is one, is what the answer shows;
// - an accepted message written again from its parts, as the bridge script
//   writes one, reads back to the same parts;
// - a message the bridge script would write (a key of its alphabet, a
//   well-formed name as a JSON string, arguments or base64 bytes) reads back
//   to exactly what went in.
// Bytes of the input: the first picks the body's kind and where the key
// ends; then the key, the name and the body, parted at the first two 0xFF
// bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/json_quote.h"
#include "base/utf8.h"
#include "shell/page_message.h"

namespace {

using shell::PageMessage;
using shell::read_page_message;

[[noreturn]] void broken() { std::abort(); }

bool inside(std::string_view part, std::string_view text) {
  return part.empty() || (part.data() >= text.data() && part.data() + part.size() <= text.data() + text.size());
}

std::string written(std::string_view key, const PageMessage& m) {
  std::string text = "{\"k\":\"" + std::string(key) + "\",";
  text += m.name ? "\"c\":" + tavro::base::json_quoted(*m.name) : "\"x\":" + tavro::base::json_quoted(m.shown);
  text += m.bytes ? ",\"b\":\"" + std::string(m.body) + "\"}" : ",\"a\":" + std::string(m.body) + "}";
  return text;
}

void check_read(std::string_view text) {
  const auto message = read_page_message(text);
  if (!message) return;
  if (!inside(message->key, text) || !inside(message->body, text)) broken();
  if (message->key.find('"') != std::string_view::npos) broken();
  if (message->name && message->shown != *message->name) broken();
  // The reader decodes the name; only a well-formed text is written back
  // unchanged by the quoting rule.
  if (!tavro::base::is_well_formed_utf8(message->shown)) return;
  const std::string again_text = written(message->key, *message);
  const auto again = read_page_message(again_text);
  if (!again || again->key != message->key || again->name != message->name || again->shown != message->shown ||
      again->bytes != message->bytes || again->body != message->body)
    broken();
}

// A message as the bridge script writes one from these parts.
void check_written(std::string_view input) {
  if (input.empty()) return;
  const bool bytes = input[0] & 1;
  input.remove_prefix(1);
  const std::size_t first = input.find('\xFF');
  const std::size_t second = first == std::string_view::npos ? first : input.find('\xFF', first + 1);
  if (second == std::string_view::npos) return;
  const std::string_view key = input.substr(0, first);
  const std::string_view name = input.substr(first + 1, second - first - 1);
  const std::string_view body = input.substr(second + 1);
  // The key is hex; the name a well-formed text; base64 holds no quote.
  for (char c : key)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return;
  if (!tavro::base::is_well_formed_utf8(name)) return;
  if (bytes && body.find('"') != std::string_view::npos) return;
  std::string text = "{\"k\":\"" + std::string(key) + "\",\"c\":" + tavro::base::json_quoted(name);
  text += bytes ? ",\"b\":\"" + std::string(body) + "\"}" : ",\"a\":" + std::string(body) + "}";
  const auto message = read_page_message(text);
  if (!message || message->key != key || message->name != name || message->shown != name ||
      message->bytes != bytes || message->body != body)
    broken();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check_read(input);
  check_written(input);
  return 0;
}
