#include "shell/page_message.h"

#include "json/parse.h"

namespace shell {
namespace {

constexpr std::string_view kKeyOpen = "{\"k\":\"";
constexpr std::string_view kName = ",\"c\":";
constexpr std::string_view kNotAText = ",\"x\":";
constexpr std::string_view kArguments = ",\"a\":";
constexpr std::string_view kBytes = ",\"b\":\"";

// The length of the JSON string literal at the start of `text`, or none when
// there is none; `escaped` tells whether it holds an escape.
std::optional<std::size_t> string_literal(std::string_view text, bool& escaped) {
  if (text.empty() || text.front() != '"') return std::nullopt;
  escaped = false;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') return i + 1;
    if (c == '\\') {
      escaped = true;
      ++i;  // the escaped character cannot end the literal
    }
  }
  return std::nullopt;
}

// A literal's text: its bytes between the quotes when it has no escape (the
// common case, no parse), else what the JSON reader makes of it.
std::optional<std::string> literal_text(std::string_view literal, bool escaped) {
  if (!escaped) return std::string(literal.substr(1, literal.size() - 2));
  auto value = tavro::json::parse_value(literal);
  if (!value || !value->is_string()) return std::nullopt;
  return std::string(value->as_string());
}

}  // namespace

std::optional<PageMessage> read_page_message(std::string_view text) {
  if (!text.starts_with(kKeyOpen) || !text.ends_with('}')) return std::nullopt;
  text.remove_prefix(kKeyOpen.size());
  text.remove_suffix(1);
  PageMessage message;
  const std::size_t key_end = text.find('"');
  if (key_end == std::string_view::npos) return std::nullopt;
  message.key = text.substr(0, key_end);
  text.remove_prefix(key_end + 1);

  const bool is_text = text.starts_with(kName);
  if (!is_text && !text.starts_with(kNotAText)) return std::nullopt;
  text.remove_prefix(kName.size());
  bool escaped = false;
  const auto literal_size = string_literal(text, escaped);
  if (!literal_size) return std::nullopt;
  const std::string_view literal = text.substr(0, *literal_size);
  text.remove_prefix(*literal_size);
  auto decoded = literal_text(literal, escaped);
  if (is_text) {
    message.shown = decoded ? *decoded : std::string(literal);
    message.name = std::move(decoded);
  } else {
    if (!decoded) return std::nullopt;
    message.shown = std::move(*decoded);
  }

  if (text.starts_with(kArguments)) {
    message.body = text.substr(kArguments.size());
  } else if (text.starts_with(kBytes) && text.size() > kBytes.size() && text.back() == '"') {
    message.bytes = true;
    message.body = text.substr(kBytes.size(), text.size() - kBytes.size() - 1);
  } else {
    return std::nullopt;
  }
  return message;
}

}  // namespace shell
