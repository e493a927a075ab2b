#include "http_client/header_map.h"

#include <algorithm>

namespace tavro::http {
namespace {

bool is_token_char(unsigned char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+': case '-': case '.':
    case '^': case '_': case '`': case '|': case '~':
      return true;
    default:
      return false;
  }
}

std::string lower(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::expected<void, std::string> check(std::string_view name, std::string_view value) {
  if (!is_valid_header_name(name)) return std::unexpected(std::string(kInvalidHeaderName));
  if (!is_valid_header_value(value)) return std::unexpected(std::string(kInvalidHeaderValue));
  return {};
}

}  // namespace

bool is_valid_header_name(std::string_view name) noexcept {
  return !name.empty() && std::ranges::all_of(name, [](char c) { return is_token_char(static_cast<unsigned char>(c)); });
}

bool is_valid_header_value(std::string_view value) noexcept {
  return std::ranges::all_of(value, [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c == '\t' || (c >= 0x20 && c != 0x7F);
  });
}

std::expected<void, std::string> HeaderMap::insert(std::string_view name, std::string_view value) {
  if (auto ok = check(name, value); !ok) return ok;
  erase(name);
  entries_.emplace_back(lower(name), std::string(value));
  return {};
}

std::expected<void, std::string> HeaderMap::append(std::string_view name, std::string_view value) {
  if (auto ok = check(name, value); !ok) return ok;
  entries_.emplace_back(lower(name), std::string(value));
  return {};
}

void HeaderMap::erase(std::string_view name) {
  const std::string key = lower(name);
  std::erase_if(entries_, [&](const Entry& e) { return e.first == key; });
}

std::optional<std::string_view> HeaderMap::find(std::string_view name) const {
  const std::string key = lower(name);
  for (const auto& [n, v] : entries_) {
    if (n == key) return std::string_view(v);
  }
  return std::nullopt;
}

}  // namespace tavro::http
