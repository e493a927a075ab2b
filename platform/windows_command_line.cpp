/*
 * Splits the text in one pass from left to right, collecting characters in `current` and pushing
 * an item at each unquoted blank and at the end of the text.
 */
#include "platform/windows_command_line.h"

namespace tavro::platform {

std::vector<std::string> split_windows_arguments(std::string_view text) {
  std::vector<std::string> items;
  std::string current;
  // Kept apart from the length of `current`, so that "" still counts as an item.
  bool in_item = false;
  bool quoted = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (!quoted && (c == ' ' || c == '\t')) {
      if (in_item) items.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it is emptied before reuse.
      current.clear();
      in_item = false;
      ++i;
      continue;
    }
    in_item = true;
    if (c == '\\') {
      std::size_t run = 0;
      while (i < text.size() && text[i] == '\\') {
        ++run;
        ++i;
      }
      if (i < text.size() && text[i] == '"') {
        // Three backslashes and a quote give one backslash and a literal quote.
        current.append(run / 2, '\\');
        if (run % 2 == 1) {
          current += '"';
          ++i;
        }
        // An even run leaves the quote to the next turn, which toggles.
      } else {
        current.append(run, '\\');
      }
      continue;
    }
    if (c == '"') {
      if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
        current += '"';
        i += 2;
        continue;
      }
      quoted = !quoted;
      ++i;
      continue;
    }
    current += c;
    ++i;
  }
  if (in_item) items.push_back(std::move(current));
  return items;
}

}  // namespace tavro::platform
