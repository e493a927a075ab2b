/*
 * Splits an entry name at its separators and rebuilds it from the parts that are kept, refusing
 * the whole name as soon as one part is not allowed.
 */
#include "zip/entry_path.h"

namespace tavro::zip {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::optional<std::filesystem::path> enclosed_entry_path(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos || is_separator(name.front())) return std::nullopt;
  // Refused even without a separator after it, as in "C:x".
  if (name.size() >= 2 && is_ascii_letter(name[0]) && name[1] == ':') return std::nullopt;
  std::filesystem::path out;
  std::size_t at = 0;
  while (at <= name.size()) {
    std::size_t end = at;
    while (end < name.size() && !is_separator(name[end])) ++end;
    const std::string_view part = name.substr(at, end - at);
    // Refused even where the result would stay inside, as in "a/../b".
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") out /= std::filesystem::path(std::string(part));
    at = end + 1;
  }
  // Names such as "." or "./" end up here.
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace tavro::zip
